// What ends ZelkVoice.exe when an exception is never caught.
//
// libstdc++'s default handler names the exception on standard error (which a GUI program does not
// have) and brings its C++ symbol demangler along: 45 KB, a tenth of the program. Defined here,
// in an object of the program itself, this definition is the one the linker takes, so the static
// libstdc++'s copy and the demangler stay out. The end is the same abort() the default handler
// ends with.
#include <cstdlib>

namespace __gnu_cxx {

[[noreturn]] void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
