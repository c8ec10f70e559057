// SPDX-License-Identifier: GPL-2.0-or-later
// Reads frame numbers off the screen, as a camera viewer's user would see
// them: the pictures of bench/latency/live_source.py carry their number as
// two rows of 16 black/white blocks (the bits, then the bits inverted) on a
// magenta ground, 16:9. The probe finds every such picture on the X screen, then
// polls a few pixels of each (two one-pixel-high XGetImage strips per
// picture) every few milliseconds and writes when each new number showed:
//
//   probe SECONDS [INTERVAL_MS]
//   probe click X Y RX RY RW RH [COUNT] [GAP_MS]
//
// stdout: "start T" (CLOCK_MONOTONIC ns), "seen PICTURE NUMBER T" (T: of
// the poll that first saw it), "picture I X Y W H" when pictures are found, and at the
// end the poll figures ("polls", "poll_cost_us", "poll_interval_us",
// "unreadable_polls"). Pictures are numbered left to right, then top down.
//
// The click mode clicks at X,Y (XTest, as a user's click arrives) COUNT
// times, GAP_MS apart, and after each watches the rectangle RX,RY,RW,RH
// every millisecond until its pixels change: "click I MS" is the time from
// the click to the answer on screen ("click I timeout" after 2 s).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

long long nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

struct Rgb {
    int r, g, b;
};

Rgb pixelOf(XImage *img, int x, int y)
{
    const unsigned long p = XGetPixel(img, x, y);
    return {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
}

bool magenta(Rgb c)
{
    return c.r > 170 && c.b > 170 && c.g < 100;
}

struct Box {
    int x, y, w, h;
};

// Bounding boxes of the connected magenta areas large enough to be a
// picture, dropping any that lie inside another (magenta bits of the
// moving part of the picture).
std::vector<Box> findPictures(Display *dpy, Window root, int sw, int sh)
{
    XImage *img = XGetImage(dpy, root, 0, 0, unsigned(sw), unsigned(sh), AllPlanes, ZPixmap);
    if (!img)
        return {};
    std::vector<unsigned char> mask(size_t(sw) * size_t(sh));
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            mask[size_t(y) * size_t(sw) + size_t(x)] = magenta(pixelOf(img, x, y)) ? 1 : 0;
    XDestroyImage(img);

    std::vector<Box> boxes;
    std::vector<int> stack;
    for (int start = 0; start < sw * sh; ++start) {
        if (mask[size_t(start)] != 1)
            continue;
        int x0 = sw, y0 = sh, x1 = -1, y1 = -1;
        long count = 0;
        stack.assign(1, start);
        mask[size_t(start)] = 2;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int x = i % sw, y = i / sw;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            ++count;
            const int next[4] = {x > 0 ? i - 1 : -1, x + 1 < sw ? i + 1 : -1, y > 0 ? i - sw : -1,
                                 y + 1 < sh ? i + sw : -1};
            for (int n : next)
                if (n >= 0 && mask[size_t(n)] == 1) {
                    mask[size_t(n)] = 2;
                    stack.push_back(n);
                }
        }
        const int w = x1 - x0 + 1, h = y1 - y0 + 1;
        if (w >= 64 && h >= 36 && count > long(w + h))
            boxes.push_back({x0, y0, w, h});
    }
    std::vector<Box> out;
    for (const Box &b : boxes) {
        bool inside = false;
        for (const Box &o : boxes)
            if (&o != &b && b.x >= o.x && b.y >= o.y && b.x + b.w <= o.x + o.w && b.y + b.h <= o.y + o.h)
                inside = true;
        if (inside)
            continue;
        // Pictures side by side (panes in a row) touch and make one area:
        // the pictures are 16:9, so a wider area is that many of them.
        const int across = std::max(1, int(b.w * 9.0 / (16.0 * b.h) + 0.5));
        for (int i = 0; i < across; ++i)
            out.push_back({b.x + b.w * i / across, b.y, b.w / across, b.h});
    }
    std::sort(out.begin(), out.end(), [](const Box &a, const Box &b) {
        if (std::abs(a.y - b.y) > 8)
            return a.y < b.y;
        return a.x < b.x;
    });
    return out;
}

struct Picture {
    Box box;
    int xs[16];
    int yA, yB;
    int last = -1;
    long long lastGood = 0;
};

Picture layout(const Box &b)
{
    Picture p;
    p.box = b;
    // As drawn by live_source.py: blocks from 5% to 95% of the width, row A
    // from 10% to 30% of the height, row B from 30% to 50%.
    for (int i = 0; i < 16; ++i)
        p.xs[i] = b.x + int(b.w * (0.05 + 0.9 * (i + 0.5) / 16.0));
    p.yA = b.y + int(b.h * 0.2);
    p.yB = b.y + int(b.h * 0.4);
    return p;
}

// The number, or -1 when the pixels are no clean black/white pattern
// (a picture being replaced, or something over it).
int readNumber(Display *dpy, Window root, const Picture &p)
{
    const int x0 = p.xs[0], w = p.xs[15] - p.xs[0] + 1;
    XImage *a = XGetImage(dpy, root, x0, p.yA, unsigned(w), 1, AllPlanes, ZPixmap);
    XImage *b = XGetImage(dpy, root, x0, p.yB, unsigned(w), 1, AllPlanes, ZPixmap);
    int value = 0;
    bool ok = a && b;
    for (int i = 0; ok && i < 16; ++i) {
        const Rgb ca = pixelOf(a, p.xs[i] - x0, 0), cb = pixelOf(b, p.xs[i] - x0, 0);
        const int la = (ca.r + ca.g + ca.b) / 3, lb = (cb.r + cb.g + cb.b) / 3;
        const bool bitA = la > 128, bitB = lb > 128;
        if (std::abs(la - 128) < 60 || std::abs(lb - 128) < 60 || bitA == bitB)
            ok = false;
        else if (bitA)
            value |= 1 << i;
    }
    if (a)
        XDestroyImage(a);
    if (b)
        XDestroyImage(b);
    return ok ? value : -1;
}

std::vector<unsigned long> grabRect(Display *dpy, Window root, int x, int y, int w, int h)
{
    std::vector<unsigned long> out;
    XImage *img = XGetImage(dpy, root, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!img)
        return out;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            out.push_back(XGetPixel(img, i, j));
    XDestroyImage(img);
    return out;
}

int clickMode(int argc, char **argv)
{
    if (argc < 8) {
        std::fprintf(stderr, "usage: probe click X Y RX RY RW RH [COUNT] [GAP_MS]\n");
        return 2;
    }
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    const int rx = std::atoi(argv[4]), ry = std::atoi(argv[5]), rw = std::atoi(argv[6]), rh = std::atoi(argv[7]);
    const int count = argc > 8 ? std::atoi(argv[8]) : 10;
    const int gapMs = argc > 9 ? std::atoi(argv[9]) : 2000;
    Display *dpy = XOpenDisplay(nullptr);
    int ev, er, major, minor;
    if (!dpy || !XTestQueryExtension(dpy, &ev, &er, &major, &minor)) {
        std::fprintf(stderr, "probe: no X display with XTest\n");
        return 1;
    }
    const Window root = DefaultRootWindow(dpy);
    for (int i = 0; i < count; ++i) {
        const std::vector<unsigned long> before = grabRect(dpy, root, rx, ry, rw, rh);
        XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        XSync(dpy, False);
        const long long t0 = nowNs();
        bool changed = false;
        while (nowNs() - t0 < 2000000000LL) {
            if (grabRect(dpy, root, rx, ry, rw, rh) != before) {
                changed = true;
                break;
            }
            timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
        if (changed)
            std::printf("click %d %.1f\n", i, (nowNs() - t0) / 1e6);
        else
            std::printf("click %d timeout\n", i);
        std::fflush(stdout);
        timespec gap{time_t(gapMs / 1000), long(gapMs % 1000) * 1000000L};
        nanosleep(&gap, nullptr);
    }
    XCloseDisplay(dpy);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "click") == 0)
        return clickMode(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: probe SECONDS [INTERVAL_MS]\n");
        return 2;
    }
    const long long runNs = (long long)(std::atof(argv[1]) * 1e9);
    const long long stepNs = (long long)((argc > 2 ? std::atof(argv[2]) : 2.0) * 1e6);
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "probe: no X display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(dpy);
    const int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));

    std::vector<Picture> pictures;
    const long long start = nowNs();
    std::printf("start %lld\n", start);
    long long nextPoll = start, lastSearch = 0, polls = 0, unreadable = 0, costSum = 0;
    std::vector<long long> costs;
    costs.reserve(size_t(runNs / stepNs) + 16);
    long long firstPoll = 0, lastPoll = 0;

    while (nowNs() - start < runNs) {
        const long long t = nowNs();
        // Look for the pictures until found, and again while one stays
        // unreadable for a second (moved or resized).
        bool search = pictures.empty() ? t - lastSearch > 300000000LL : false;
        for (const Picture &p : pictures)
            if (t - p.lastGood > 1000000000LL && t - lastSearch > 1000000000LL)
                search = true;
        if (search) {
            lastSearch = t;
            const std::vector<Box> boxes = findPictures(dpy, root, sw, sh);
            std::vector<Picture> found;
            for (const Box &b : boxes) {
                Picture p = layout(b);
                p.lastGood = nowNs();
                for (const Picture &old : pictures)
                    if (old.box.x == b.x && old.box.y == b.y)
                        p.last = old.last;
                found.push_back(p);
                std::printf("picture %zu %d %d %d %d\n", found.size() - 1, b.x, b.y, b.w, b.h);
            }
            pictures = found;
            std::fflush(stdout);
            nextPoll = nowNs();
            continue;
        }
        if (!pictures.empty()) {
            const long long t0 = nowNs();
            for (size_t i = 0; i < pictures.size(); ++i) {
                Picture &p = pictures[i];
                const int n = readNumber(dpy, root, p);
                if (n < 0) {
                    ++unreadable;
                    continue;
                }
                p.lastGood = t0;
                if (n != p.last) {
                    p.last = n;
                    std::printf("seen %zu %d %lld\n", i, n, t0);
                }
            }
            const long long cost = nowNs() - t0;
            costSum += cost;
            costs.push_back(cost);
            if (!polls)
                firstPoll = t0;
            lastPoll = t0;
            ++polls;
        }
        nextPoll += stepNs;
        const long long now = nowNs();
        if (nextPoll < now)
            nextPoll = now;
        timespec until{time_t(nextPoll / 1000000000LL), long(nextPoll % 1000000000LL)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    }
    std::sort(costs.begin(), costs.end());
    std::printf("polls %lld\n", polls);
    if (polls) {
        std::printf("poll_cost_us mean %.1f median %.1f p99 %.1f max %.1f\n", costSum / 1e3 / double(polls),
                    costs[costs.size() / 2] / 1e3, costs[costs.size() * 99 / 100] / 1e3, costs.back() / 1e3);
        std::printf("poll_interval_us %.1f\n", polls > 1 ? (lastPoll - firstPoll) / 1e3 / double(polls - 1) : 0.0);
    }
    std::printf("unreadable_polls %lld\n", unreadable);
    XCloseDisplay(dpy);
    return 0;
}
