// The installer links the C++ library statically. Its error paths (a string or vector too long,
// memory exhausted, an empty std::function called, an uncaught exception) would pull in the
// library's exception texts, iostreams, locales and name demangler: about a megabyte, against a
// few kilobytes of installer. These definitions stand in for the library's own and end the
// installer as every one of its failures ends: quietly, with exit code 0. Should a new caller need
// the library's own file of them all the same, the link fails on the doubled definitions, so the
// megabyte cannot come back unnoticed.
#include <windows.h>

#include <cstdlib>
#include <new>

namespace {

[[noreturn]] void end_quietly() { ExitProcess(0); }

}  // namespace

// The replaceable allocation functions: the library's throw std::bad_alloc, which alone brings
// the exception runtime and the thread library it keeps its state in.
void* operator new(std::size_t size) {
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  end_quietly();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace __gnu_cxx {
void __verbose_terminate_handler() { end_quietly(); }
}  // namespace __gnu_cxx

namespace std {
void __throw_bad_alloc() { end_quietly(); }
void __throw_bad_array_new_length() { end_quietly(); }
void __throw_bad_function_call() { end_quietly(); }
void __throw_length_error(const char*) { end_quietly(); }
void __throw_logic_error(const char*) { end_quietly(); }
void __throw_out_of_range(const char*) { end_quietly(); }
void __throw_out_of_range_fmt(const char*, ...) { end_quietly(); }
void __throw_invalid_argument(const char*) { end_quietly(); }
}  // namespace std
