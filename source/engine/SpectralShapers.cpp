#include "SpectralShapers.h"

#include "TreeNumbers.h"

namespace Quorvane
{
namespace
{
    const juce::Identifier inputIndexId { "inputIndex" };
} // namespace

SpectralShape& SpectralShapers::getShape (int inputIndex) noexcept
{
    return shapes[(size_t) (juce::isPositiveAndBelow (inputIndex, kNumTriggerInputs) ? inputIndex : 0)];
}

const SpectralShape& SpectralShapers::getShape (int inputIndex) const noexcept
{
    return shapes[(size_t) (juce::isPositiveAndBelow (inputIndex, kNumTriggerInputs) ? inputIndex : 0)];
}

void SpectralShapers::setSampleRate (double sampleRate)
{
    for (auto& shape : shapes)
        shape.setSampleRate (sampleRate);
}

juce::ValueTree SpectralShapers::toValueTree() const
{
    auto shapeTree = shapes[0].toValueTree();
    shapeTree.setProperty (inputIndexId, 0, nullptr);

    juce::ValueTree tree { kTreeType };
    tree.appendChild (shapeTree, nullptr);
    return tree;
}

bool SpectralShapers::fromValueTree (const juce::ValueTree& tree)
{
    if (! tree.hasType (kTreeType) || tree.getNumChildren() == 0)
        return false;

    const auto child = tree.getChild (0);
    const auto inputIndex = TreeNumbers::readInteger (child, inputIndexId, 0);

    if (inputIndex != 0)
        return false;

    shapes[0].fromValueTree (child);
    return true;
}
} // namespace Quorvane
