// The WebView2 SDK includes <EventToken.h>; mingw-w64 ships the same header in lower case.
#include <eventtoken.h>
