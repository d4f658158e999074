// A C++ program that uses a string and can throw, linked as the Linux first part is (static C++
// runtime, unused sections dropped): the least that runtime costs (bench/lean_programs.py).
#include <cstdio>
#include <stdexcept>
#include <string>

int main(int argc, char** argv) {
  try {
    const std::string greeting = std::string("hello from ") + argv[0];
    if (argc > 1) throw std::runtime_error(greeting);
    std::puts(greeting.c_str());
  } catch (const std::exception& error) {
    std::fputs(error.what(), stderr);
    return 1;
  }
  return 0;
}
