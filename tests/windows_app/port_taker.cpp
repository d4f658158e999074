// Tries what another program of the user could do to take the app's connections: bind
// 127.0.0.1:PORT with SO_REUSEADDR while the app listens there. Prints one JSON line:
//
//   {"bound":false,"error":10013}      (the WSA error of the refused bind; 0 when it bound)
//
// Exit code 0 when the attempt could be made at all.
#include <winsock2.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  const unsigned long port = argc > 1 ? std::wcstoul(argv[1], nullptr, 10) : 47812;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
  const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) return 1;
  const BOOL on = TRUE;
  if (::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on)) != 0) return 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool bound = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  const int error = bound ? 0 : WSAGetLastError();
  std::printf("{\"bound\":%s,\"error\":%d}\n", bound ? "true" : "false", error);
  std::fflush(stdout);
  ::closesocket(socket);
  return 0;
}
