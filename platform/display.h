// A window that shows a palette raster, for the live chart, and waits for a
// key in it. Built on SDL2; every call is a no-op on a null window.
#pragma once

#include <cstddef>
#include <cstdint>

struct DisplayWindow;

// Opens a window of width x height pixels. Returns null when no display can
// be opened (no X or Wayland session, or any SDL failure); why then holds a
// one-line reason (truncated to whyLength, always terminated).
DisplayWindow* openDisplayWindow(int width, int height, const char* title, char* why, size_t whyLength);

// Shows a raster of colour indices: rows[y][x] for the window's size, each
// index looked up in rgb (colourCount entries of red, green, blue 0..255;
// indices beyond it show black). Also handles pending window events, so the
// window stays responsive while the caller draws.
void showDisplayFrame(DisplayWindow* window, const uint8_t* const* rows, const int (*rgb)[3], int colourCount);

// Drops every key press already queued for the window.
void discardDisplayKeys(DisplayWindow* window);

// Blocks until a key is pressed in the window or the window is closed.
// Returns the key's SDL scan code, or 0 when the window was closed.
int waitDisplayKey(DisplayWindow* window);

// The window's position on the screen (for checks against a screen dump).
void displayWindowPosition(DisplayWindow* window, int& x, int& y);

// Reads back what the window shows as 0xRRGGBB values, width x height row by
// row, into pixels. Returns false when it cannot.
bool readDisplayFrame(DisplayWindow* window, uint32_t* pixels);

// Closes the window and releases the display.
void closeDisplayWindow(DisplayWindow* window);
