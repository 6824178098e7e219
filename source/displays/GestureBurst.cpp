/*
 * Brackets a run of touches with one begin and one end call: the first touch calls begin, and end
 * follows quietMs after the last touch, or at once from close or destruction.
 */
#include "GestureBurst.h"

namespace Quorvane
{
GestureBurst::GestureBurst (std::function<void()> beginGesture, std::function<void()> endGesture)
    : begin (std::move (beginGesture)), end (std::move (endGesture))
{
}

GestureBurst::~GestureBurst()
{
    close();
}

void GestureBurst::touch()
{
    if (! open)
    {
        open = true;
        if (begin)
            begin();
    }
    startTimer (quietMs);
}

void GestureBurst::close()
{
    stopTimer();
    if (! open)
        return;

    open = false;
    if (end)
        end();
}

void GestureBurst::timerCallback()
{
    close();
}
} // namespace Quorvane
