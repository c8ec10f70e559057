// SPDX-License-Identifier: GPL-2.0-or-later
/* Starts a program and times, from just before its exec, when its first
 * top-level window is mapped and when it is first painted: an 8 x 8 spot at
 * X, Y black and some light pixel (caption text) in the 64 x 16 box at
 * TX, TY. Then sends SIGTERM after the given seconds.
 *
 *   wait_window X Y TX TY SECONDS program args...
 *   prints: mapped_ms N / painted_ms N
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double since(const struct timespec *t0)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (t.tv_sec - t0->tv_sec) * 1e3 + (t.tv_nsec - t0->tv_nsec) / 1e6;
}

static int black(Display *d, Window w, int x, int y)
{
    XImage *img = XGetImage(d, w, x, y, 8, 8, AllPlanes, ZPixmap);
    if (!img)
        return 0;
    int all = 1;
    for (int j = 0; j < 8 && all; ++j)
        for (int i = 0; i < 8 && all; ++i)
            all = (XGetPixel(img, i, j) & 0xffffff) == 0;
    XDestroyImage(img);
    return all;
}

/* Some light pixel (caption text) in the w x h box at x, y. */
static int light(Display *d, Window win, int x, int y, int w, int h)
{
    XImage *img = XGetImage(d, win, x, y, w, h, AllPlanes, ZPixmap);
    if (!img)
        return 0;
    int any = 0;
    for (int j = 0; j < h && !any; ++j)
        for (int i = 0; i < w && !any; ++i) {
            const unsigned long p = XGetPixel(img, i, j);
            any = ((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) > 200 && (p & 0xff) > 200;
        }
    XDestroyImage(img);
    return any;
}

static int ignore(Display *d, XErrorEvent *e)
{
    (void)d;
    (void)e;
    return 0;
}

int main(int argc, char **argv)
{
    if (argc < 7) {
        fprintf(stderr, "usage: wait_window X Y TX TY SECONDS program args...\n");
        return 2;
    }
    const int x = atoi(argv[1]), y = atoi(argv[2]);
    const int tx = atoi(argv[3]), ty = atoi(argv[4]);
    const double seconds = atof(argv[5]);
    Display *d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "no X display\n");
        return 1;
    }
    XSetErrorHandler(ignore);
    Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);

    struct timespec t0;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[6], argv + 6);
        _exit(127);
    }

    Window w = 0;
    double mapped = -1, painted = -1;
    while (!w) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == MapNotify && !ev.xmap.override_redirect) {
            w = ev.xmap.window;
            mapped = since(&t0);
        }
    }
    while (painted < 0 && since(&t0) < 20000) {
        if (black(d, w, x, y) && light(d, w, tx, ty, 64, 16))
            painted = since(&t0);
        else
            usleep(1000);
    }
    printf("mapped_ms %.1f\npainted_ms %.1f\n", mapped, painted);
    fflush(stdout);
    while (since(&t0) < seconds * 1000)
        usleep(10000);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    XCloseDisplay(d);
    return painted < 0;
}
