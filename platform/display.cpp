// The chart window on SDL2: a software window surface that receives the
// chart's palette raster converted to true colour.
#include "platform/display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef TARVO_HAVE_SDL
#include <SDL.h>

struct DisplayWindow {
    SDL_Window* window;
    SDL_Surface* frame;  // ARGB8888 copy of the raster, blitted to the window
    int width;
    int height;
};

namespace {

// Key events occupy this block of SDL's event type numbers (down, up, text editing and input).
constexpr Uint32 kFirstKeyEvent = SDL_KEYDOWN;
constexpr Uint32 kLastKeyEvent = SDL_KEYDOWN + 0xFF;

void releaseVideo() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void copyToWindow(DisplayWindow* w) {
    SDL_Surface* target = SDL_GetWindowSurface(w->window);
    if (target == nullptr) return;
    SDL_BlitSurface(w->frame, nullptr, target, nullptr);
    SDL_UpdateWindowSurface(w->window);
}

// Handles window events that need no answer from the caller: a window that
// was covered gets its picture again. Key presses and closing stay queued.
void serviceEvents(DisplayWindow* w) {
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) == 1) {
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            // Keep the close request for the key wait.
            SDL_Event quit;
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
            copyToWindow(w);
        }
    }
}

// Starts SDL's video on a display a person can see. Without an explicit
// SDL_VIDEODRIVER only an X or Wayland session is tried: left to itself SDL
// would fall back to its invisible offscreen driver, whose window no key can
// ever reach. Returns false with the reason in why.
bool startVideo(char* why, size_t whyLength) {
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    const char* candidates[2];
    int count = 0;
    if (chosen != nullptr && chosen[0] != '\0') {
        candidates[count++] = nullptr;  // SDL takes the user's choice from the environment
    } else {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* x11 = std::getenv("DISPLAY");
        if (wayland != nullptr && wayland[0] != '\0') candidates[count++] = "wayland";
        if (x11 != nullptr && x11[0] != '\0') candidates[count++] = "x11";
    }
    if (count == 0) {
        std::snprintf(why, whyLength, "no X or Wayland session");
        return false;
    }
    for (int c = 0; c < count; ++c) {
        if (candidates[c] != nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, candidates[c]);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::snprintf(why, whyLength, "%s", SDL_GetError());
            continue;
        }
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
            std::snprintf(why, whyLength, "video driver %s shows nothing", driver);
            releaseVideo();
            continue;
        }
        return true;
    }
    return false;
}

}  // namespace

DisplayWindow* openDisplayWindow(int width, int height, const char* title, char* why, size_t whyLength) {
    if (whyLength > 0) why[0] = '\0';
    // Ctrl-C in the terminal must still end the program, not become a window event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!startVideo(why, whyLength)) return nullptr;
    SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
    SDL_Surface* frame =
        window != nullptr ? SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888) : nullptr;
    if (window == nullptr || frame == nullptr || SDL_GetWindowSurface(window) == nullptr) {
        std::snprintf(why, whyLength, "%s", SDL_GetError());
        if (frame != nullptr) SDL_FreeSurface(frame);
        if (window != nullptr) SDL_DestroyWindow(window);
        releaseVideo();
        return nullptr;
    }
    SDL_FillRect(frame, nullptr, 0xFF000000u);
    DisplayWindow* w = new DisplayWindow{window, frame, width, height};
    copyToWindow(w);
    return w;
}

void showDisplayFrame(DisplayWindow* w, const uint8_t* const* rows, const int (*rgb)[3], int colourCount) {
    if (w == nullptr) return;
    Uint32 lut[256];
    for (int i = 0; i < 256; ++i) {
        lut[i] = 0xFF000000u;
        if (i < colourCount)
            lut[i] |= (Uint32(rgb[i][0] & 0xFF) << 16) | (Uint32(rgb[i][1] & 0xFF) << 8) | Uint32(rgb[i][2] & 0xFF);
    }
    SDL_LockSurface(w->frame);
    for (int y = 0; y < w->height; ++y) {
        Uint32* out = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(w->frame->pixels) + y * w->frame->pitch);
        const uint8_t* in = rows[y];
        for (int x = 0; x < w->width; ++x) out[x] = lut[in[x]];
    }
    SDL_UnlockSurface(w->frame);
    copyToWindow(w);
    serviceEvents(w);
}

void discardDisplayKeys(DisplayWindow* w) {
    if (w == nullptr) return;
    serviceEvents(w);
    SDL_FlushEvents(kFirstKeyEvent, kLastKeyEvent);
}

int waitDisplayKey(DisplayWindow* w) {
    if (w == nullptr) return 0;
    SDL_Event e;
    while (SDL_WaitEvent(&e) == 1) {
        if (e.type == SDL_KEYDOWN) return e.key.keysym.scancode != 0 ? int(e.key.keysym.scancode) : 1;
        if (e.type == SDL_QUIT) return 0;
        if (e.type == SDL_WINDOWEVENT) {
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) return 0;
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED) copyToWindow(w);
        }
    }
    return 0;  // the event system failed: do not wait for ever
}

void displayWindowPosition(DisplayWindow* w, int& x, int& y) {
    x = y = 0;
    if (w != nullptr) SDL_GetWindowPosition(w->window, &x, &y);
}

bool readDisplayFrame(DisplayWindow* w, uint32_t* pixels) {
    if (w == nullptr) return false;
    SDL_Surface* shown = SDL_GetWindowSurface(w->window);
    if (shown == nullptr) return false;
    SDL_Surface* copy = SDL_ConvertSurfaceFormat(shown, SDL_PIXELFORMAT_ARGB8888, 0);
    if (copy == nullptr) return false;
    SDL_LockSurface(copy);
    for (int y = 0; y < w->height && y < copy->h; ++y) {
        const Uint32* in = reinterpret_cast<const Uint32*>(static_cast<uint8_t*>(copy->pixels) + y * copy->pitch);
        for (int x = 0; x < w->width && x < copy->w; ++x) pixels[y * w->width + x] = in[x] & 0xFFFFFFu;
    }
    SDL_UnlockSurface(copy);
    SDL_FreeSurface(copy);
    return true;
}

void closeDisplayWindow(DisplayWindow* w) {
    if (w == nullptr) return;
    SDL_FreeSurface(w->frame);
    SDL_DestroyWindow(w->window);
    delete w;
    releaseVideo();
}

#else  // built without SDL2: there is never a display

struct DisplayWindow {};

DisplayWindow* openDisplayWindow(int, int, const char*, char* why, size_t whyLength) {
    std::snprintf(why, whyLength, "built without display support");
    return nullptr;
}
void showDisplayFrame(DisplayWindow*, const uint8_t* const*, const int (*)[3], int) {}
void discardDisplayKeys(DisplayWindow*) {}
int waitDisplayKey(DisplayWindow*) { return 0; }
void displayWindowPosition(DisplayWindow*, int& x, int& y) { x = y = 0; }
bool readDisplayFrame(DisplayWindow*, uint32_t*) { return false; }
void closeDisplayWindow(DisplayWindow*) {}

#endif
