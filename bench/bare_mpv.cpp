// SPDX-License-Identifier: GPL-2.0-or-later
// A plain libmpv player for comparison: the software render API into a
// buffer, the pane player's start options before they were tuned for four
// panes, no Qt.
//
//   bare_mpv ttff URL RUNS W H [--opt name=value]...
//       a new player per run; from loadfile to the first frame rendered
//   bare_mpv play URL SECONDS W H [--opt name=value]...
//       plays (reopening the clip when it ends) and renders every frame
#include "platform/media/MpvOptions.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The start options of the pane's player (platform/media/MpvOptions.cpp)
// without the four it has tuned for four small panes, which bench/run.sh
// adds with --opt (TUNED), one at a time in its "steps" runs; two decoder
// threads in their place, as before the tuning. The open options
// (media::openOptions) are left out too: a plain loadfile, with libmpv's
// defaults, which the buffered ones of a file equal.
const char *const kTunedForFourPanes[] = {"vd-lavc-threads", "zimg-threads", "profile", "vd-lavc-skiploopfilter"};

std::vector<std::pair<std::string, std::string>> plainOptions()
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto &[name, value] : media::startOptions()) {
        const bool tuned = std::any_of(std::begin(kTunedForFourPanes), std::end(kTunedForFourPanes),
                                       [&](const char *t) { return std::strcmp(t, name) == 0; });
        if (!tuned)
            out.emplace_back(name, value);
    }
    out.emplace_back("vd-lavc-threads", "2");
    return out;
}

// Passes word from libmpv's threads to the one that calls step(). Both flags are guarded by the
// mutex. They are flags and not counts: several calls between two steps merge into one, which
// loses nothing, as step() empties the event queue and asks the render context what is due.
struct Signal {
    std::mutex mutex;
    std::condition_variable cv;
    bool events = false;
    bool frame = false;
};

// Runs on a thread of libmpv's choosing, where its API may not be called, so it only leaves a mark
// and wakes step().
void onWakeup(void *p)
{
    auto *s = static_cast<Signal *>(p);
    std::lock_guard<std::mutex> lock(s->mutex);
    s->events = true;
    s->cv.notify_one();
}

// Tells that the render context wants attention, not that a frame is ready; step() finds that out
// on its own thread.
void onUpdate(void *p)
{
    auto *s = static_cast<Signal *>(p);
    std::lock_guard<std::mutex> lock(s->mutex);
    s->frame = true;
    s->cv.notify_one();
}

// One libmpv core with its render context and pixel buffer, all owned here and freed together.
// After load(), the caller must keep calling step(): nothing is rendered and no event is read in
// between. libmpv holds the address of `signal`, so a Player has to stay where it was made.
struct Player {
    mpv_handle *mpv = nullptr;
    mpv_render_context *render = nullptr;
    Signal signal;
    int w = 0, h = 0;
    size_t stride = 0;
    unsigned char *pixels = nullptr;
    long frames = 0;
    // Set by the first playback restart and kept through later loads, so it tells about the first
    // clip of this player only.
    bool restarted = false;
    long framesAtRestart = -1; // frames rendered when playback began

    // Options are set before mpv_initialize(), and the render context is made before any load. A
    // refusal by libmpv ends the process with 1, so a mistyped --opt cannot pass for a measured
    // run.
    Player(int width, int height, const std::vector<std::pair<std::string, std::string>> &extra) : w(width), h(height)
    {
        mpv = mpv_create();
        if (!mpv) {
            std::fprintf(stderr, "mpv_create failed\n");
            std::exit(1);
        }
        auto set = [&](const std::string &k, const std::string &v) {
            if (mpv_set_option_string(mpv, k.c_str(), v.c_str()) < 0) {
                std::fprintf(stderr, "option %s=%s refused\n", k.c_str(), v.c_str());
                std::exit(1);
            }
        };
        for (const auto &[k, v] : plainOptions())
            set(k, v);
        // After the plain options, so that the command line wins: vd-lavc-threads=4 replaces the 2
        // set just before.
        for (const auto &[k, v] : extra)
            set(k, v);
        if (mpv_initialize(mpv) < 0) {
            std::fprintf(stderr, "mpv_initialize failed\n");
            std::exit(1);
        }
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_create(&render, mpv, params) < 0) {
            std::fprintf(stderr, "render context failed\n");
            std::exit(1);
        }
        // Four bytes a pixel, rounded up to a multiple of 64 so that each row starts aligned: a
        // width of 322 needs 1288 bytes and gets 1344. It also makes the whole size a multiple of
        // the alignment, as aligned_alloc() asks.
        stride = (size_t(w) * 4 + 63) & ~size_t(63);
        pixels = static_cast<unsigned char *>(std::aligned_alloc(64, stride * size_t(h)));
        mpv_set_wakeup_callback(mpv, onWakeup, &signal);
        mpv_render_context_set_update_callback(render, onUpdate, &signal);
    }

    ~Player()
    {
        // The callbacks go first, since they point into `signal`; then the render context, which
        // must be freed before its core.
        mpv_render_context_set_update_callback(render, nullptr, nullptr);
        mpv_set_wakeup_callback(mpv, nullptr, nullptr);
        mpv_render_context_free(render);
        mpv_terminate_destroy(mpv);
        std::free(pixels);
    }

    void load(const char *url)
    {
        const char *cmd[] = {"loadfile", url, "replace", nullptr};
        // Returns without waiting for the file. A clip that cannot be opened shows up later as an
        // end-file event with an error, which step() reports as ended.
        mpv_command_async(mpv, 0, cmd);
    }

    // Waits for work; renders a new frame (true) and drains events, telling
    // whether the file ended.
    bool step(bool &ended)
    {
        bool events = false, frame = false;
        {
            std::unique_lock<std::mutex> lock(signal.mutex);
            // The flags are tested before sleeping, so a call that came between two steps is not
            // missed. The 100 ms limit gives the caller its turn to check the clock when libmpv
            // stays silent.
            signal.cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return signal.events || signal.frame; });
            // Taken and cleared under the lock, which is released before libmpv is called: its
            // callbacks need the same mutex, and one that comes during the rendering sets its flag
            // again for the next step.
            events = std::exchange(signal.events, false);
            frame = std::exchange(signal.frame, false);
        }
        bool rendered = false;
        // Without the frame flag there is no new picture, and nothing is rendered or counted.
        if (frame && (mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME)) {
            int size[2] = {w, h};
            char format[] = "bgr0";
            // 0 makes the render call return at once; otherwise it could sleep until the frame's
            // display time, which would count in the times measured.
            int noBlock = 0;
            mpv_render_param params[] = {
                {MPV_RENDER_PARAM_SW_SIZE, size},
                {MPV_RENDER_PARAM_SW_FORMAT, format},
                {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                {MPV_RENDER_PARAM_SW_POINTER, pixels},
                {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &noBlock},
                {MPV_RENDER_PARAM_INVALID, nullptr},
            };
            if (mpv_render_context_render(render, params) >= 0) {
                ++frames;
                rendered = true;
            }
        }
        if (events) {
            // Reads until the queue is empty: the flag is cleared already, and an event left
            // behind might wait for the next wakeup.
            while (true) {
                mpv_event *e = mpv_wait_event(mpv, 0);
                if (e->event_id == MPV_EVENT_NONE)
                    break;
                if (e->event_id == MPV_EVENT_PLAYBACK_RESTART && !restarted) {
                    restarted = true;
                    framesAtRestart = frames;
                }
                if (e->event_id == MPV_EVENT_END_FILE) {
                    auto *end = static_cast<mpv_event_end_file *>(e->data);
                    // Other reasons, such as a stop, do not count as an end. `ended` is only ever
                    // set here, so the caller clears it before the call.
                    if (end->reason == MPV_END_FILE_REASON_EOF || end->reason == MPV_END_FILE_REASON_ERROR)
                        ended = true;
                }
            }
        }
        return rendered;
    }

    std::string property(const char *name)
    {
        // The string belongs to libmpv's allocator, hence mpv_free(). A property without a value
        // gives "-", which atof() in main() turns into 0.
        char *v = mpv_get_property_string(mpv, name);
        std::string out = v ? v : "-";
        if (v)
            mpv_free(v);
        return out;
    }
};

double ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

int usage()
{
    std::fprintf(stderr, "usage: bare_mpv ttff|play URL N W H [--opt name=value]...\n");
    return 2;
}

} // namespace

// Exit codes: 0 for a finished measurement, 1 when a player or a run fails, 2 for wrong arguments.
int main(int argc, char **argv)
{
    if (argc < 6)
        return usage();
    // libmpv needs the C numeric locale, with a point in its decimals; set before the first player
    // is made.
    std::setlocale(LC_NUMERIC, "C");
    const std::string mode = argv[1];
    const char *url = argv[2];
    const int n = std::atoi(argv[3]);
    const int w = std::atoi(argv[4]);
    const int h = std::atoi(argv[5]);
    std::vector<std::pair<std::string, std::string>> extra;
    for (int i = 6; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--opt") != 0)
            return usage();
        const std::string kv = argv[i + 1];
        // Split at the first "=", so a value may hold more of them: x=a=b sets x to "a=b".
        const auto eq = kv.find('=');
        if (eq == std::string::npos)
            return usage();
        extra.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
    }

    if (mode == "ttff") {
        // First frame rendered; and playback begun with a frame rendered
        // (what the pane calls started).
        std::vector<double> times, started;
        // One more run first, not counted: the first of a process is cold.
        for (int run = -1; run < n; ++run) {
            // Made before the clock starts and destroyed after it was last read, so neither
            // setting up nor tearing down is in the times.
            Player p(w, h, extra);
            const auto t0 = Clock::now();
            p.load(url);
            bool ended = false;
            double first = -1, begun = -1;
            while (!ended && ms(t0, Clock::now()) < 20000) {
                p.step(ended);
                if (first < 0 && p.frames > 0)
                    first = ms(t0, Clock::now());
                // Needs both the restart and a frame, in whichever order they come: a frame at 120
                // ms and the restart at 135 ms give 120 for `first` and 135 for `begun`.
                if (begun < 0 && p.restarted && p.frames > 0) {
                    begun = ms(t0, Clock::now());
                    break;
                }
            }
            if (first < 0 || begun < 0) {
                std::fprintf(stderr, "run %d: no frame\n", run);
                return 1;
            }
            // Run -1 is left out of the figures, but a failure in it has ended the program above.
            // RUNS of 3 makes four players.
            if (run >= 0) {
                times.push_back(first);
                started.push_back(begun);
            }
        }
        // Prints the times in the order of the runs, then sorts its own copy for the median it
        // returns.
        auto list = [](const char *what, std::vector<double> v) {
            std::printf("%s:", what);
            for (double t : v)
                std::printf(" %.1f", t);
            std::sort(v.begin(), v.end());
            const size_t m = v.size() / 2;
            return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
        };
        const double mf = list("first_frame_ms", times);
        // The line break in the name ends the line printed by the call before, so these two calls
        // must stay in this order.
        const double ms = list("\nstarted_ms", started);
        std::printf("\nmedian_frame_ms %.1f\nmedian_started_ms %.1f\n", mf, ms);
        return 0;
    }

    if (mode == "play") {
        Player p(w, h, extra);
        const auto t0 = Clock::now();
        p.load(url);
        long opens = 1;
        double dropped = 0, decoderDropped = 0;
        // SECONDS is wall time from the load, reopenings included, and is looked at between steps.
        while (ms(t0, Clock::now()) < n * 1000.0) {
            bool ended = false;
            p.step(ended);
            if (ended) {
                // Added up at each end, and once more after the loop for the clip still open: ends
                // that read 2 and 3 and a last reading of 1 print 6.
                dropped += std::atof(p.property("frame-drop-count").c_str());
                decoderDropped += std::atof(p.property("decoder-frame-drop-count").c_str());
                p.load(url);
                ++opens;
            }
        }
        const std::string pos = p.property("time-pos");
        const std::string drop = p.property("frame-drop-count");
        const std::string ddrop = p.property("decoder-frame-drop-count");
        std::printf("frames %ld opens %ld time-pos %s frame-drop-count %.0f decoder-frame-drop-count %.0f\n", p.frames,
                    opens, pos.c_str(), dropped + std::atof(drop.c_str()), decoderDropped + std::atof(ddrop.c_str()));
        return 0;
    }
    // Reached by a mode that is neither of the two.
    return usage();
}
