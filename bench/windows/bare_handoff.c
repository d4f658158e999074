/* The least a handoff can be on Windows, to measure ZelkVoice.exe's second start against: a GUI
 * program of the same tool chain that connects to the instance port, writes its one argument and
 * a line feed, and lets the holder come to the front.
 *
 *   zelk_bare_handoff.exe URL */
#include <winsock2.h>
#include <windows.h>

#include <stdlib.h>
#include <string.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) {
  (void)instance;
  (void)previous;
  (void)command_line;
  (void)show;
  if (__argc < 2) return 2;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
  SOCKET connection = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (connection == INVALID_SOCKET) return 1;
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(47812);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(connection, (struct sockaddr*)&address, sizeof address) != 0) return 1;
  AllowSetForegroundWindow(ASFW_ANY);
  const char* url = __argv[1];
  send(connection, url, (int)strlen(url), 0);
  send(connection, "\n", 1, 0);
  closesocket(connection);
  return 0;
}
