/*  Wrapper around libjpeg-turbo's jpeglib.h for the MinGW cross-build; it sits first on the
    include path so that JUCE's image loader picks it up.

    JUCE includes <jpeglib.h> inside its own namespace and then names `jpeglibNamespace::boolean`.
    On Windows, <rpcndr.h> (pulled in by <windows.h>) has already declared `boolean` globally, so
    libjpeg's jconfig.h leaves it out and the namespace has none. Naming the global one inside the
    including scope gives JUCE the name it expects, with the type libjpeg was built with.
*/

#pragma GCC system_header // quiet about #include_next, a GCC extension

#include_next <jpeglib.h>

#if defined(__cplusplus) && defined(__RPCNDR_H__)
typedef ::boolean boolean;
#endif
