/* The reference for the bridge's speed: the least a server can do for one request per connection.
 * A blocking accept loop that reads until the end of the headers, writes the 204 the bridge server
 * gives the load client's requests (the CORS block for its origin), and closes. It checks nothing. */
#define _GNU_SOURCE  /* accept4 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static const char answer[] =
    "HTTP/1.1 204 No Content\r\n"
    "Access-Control-Allow-Origin: https://cfx-nui-zelk-bench\r\n"
    "Access-Control-Allow-Methods: POST\r\n"
    "Access-Control-Allow-Headers: x-zelk\r\n"
    "Access-Control-Allow-Private-Network: true\r\n"
    "Vary: Origin\r\n"
    "Content-Length: 0\r\nConnection: close\r\n\r\n";

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s PORT\n", argv[0]);
    return 2;
  }
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  struct sockaddr_in address;
  memset(&address, 0, sizeof(address));
  address.sin_family = AF_INET;
  address.sin_port = htons((unsigned short)atoi(argv[1]));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, (struct sockaddr*)&address, sizeof(address)) != 0 || listen(listener, 128) != 0) {
    perror("listen");
    return 1;
  }
  char request[8192];
  for (;;) {
    const int connection = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
    if (connection < 0) continue;
    size_t used = 0;
    for (;;) {
      const ssize_t got = recv(connection, request + used, sizeof(request) - 1 - used, 0);
      if (got <= 0) break;
      used += (size_t)got;
      request[used] = '\0';
      if (strstr(request, "\r\n\r\n") || used == sizeof(request) - 1) {
        (void)send(connection, answer, sizeof(answer) - 1, MSG_NOSIGNAL);
        break;
      }
    }
    close(connection);
  }
}
