/* What a window manager or a game would do to the app under a bare Xvfb:
 *   x11_helper game-window   maps a window of class "grcWindow", gives it the focus, marks it as the
 *                            active window on the root (_NET_ACTIVE_WINDOW) and stays until killed;
 *                            prints the window id once it is up.
 *   x11_helper close ID      asks window ID to close, as a title-bar close button does
 *                            (WM_PROTOCOLS / WM_DELETE_WINDOW).
 *   x11_helper iconifier     the one duty of a window manager the tests need: a window that asks to be
 *                            minimised (WM_CHANGE_STATE, IconicState) is unmapped and marked iconic;
 *                            prints "iconified ID" for each. Stays until killed. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void game_window(Display* display) {
  Window root = DefaultRootWindow(display);
  Window window = XCreateSimpleWindow(display, root, 40, 40, 400, 300, 0, 0, 0x202020);
  XClassHint hint = {"grc", "grcWindow"};
  XSetClassHint(display, window, &hint);
  XStoreName(display, window, "game");
  XMapRaised(display, window);
  XSync(display, False);
  usleep(100000);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  XChangeProperty(display, root, active, XA_WINDOW, 32, PropModeReplace, (unsigned char*)&window, 1);
  XSync(display, False);
  printf("%lu\n", (unsigned long)window);
  fflush(stdout);
  for (;;) pause();
}

static int close_window(Display* display, Window window) {
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  return 0;
}

static void iconifier(Display* display) {
  Window root = DefaultRootWindow(display);
  Atom change_state = XInternAtom(display, "WM_CHANGE_STATE", False);
  Atom wm_state = XInternAtom(display, "WM_STATE", False);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != ClientMessage || event.xclient.message_type != change_state) continue;
    if (event.xclient.data.l[0] != IconicState) continue;
    Window window = event.xclient.window;
    long state[2] = {IconicState, None};
    XChangeProperty(display, window, wm_state, wm_state, 32, PropModeReplace, (unsigned char*)state, 2);
    XUnmapWindow(display, window);
    XSync(display, False);
    printf("iconified %lu\n", (unsigned long)window);
    fflush(stdout);
  }
}

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) return 2;
  if (argc == 2 && strcmp(argv[1], "game-window") == 0) game_window(display);
  if (argc == 2 && strcmp(argv[1], "iconifier") == 0) iconifier(display);
  if (argc == 3 && strcmp(argv[1], "close") == 0) return close_window(display, (Window)strtoul(argv[2], NULL, 0));
  fprintf(stderr, "usage: x11_helper game-window | iconifier | close WINDOW\n");
  return 2;
}
