// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
// wayland_tap WIDTH HEIGHT: a finger on the Wayland compositor's screen,
// for tests. Each line "X Y" read from standard input taps the point X, Y of
// a WIDTH x HEIGHT layout (logical pixels) the way a tap reaches a program:
// the pointer moves there, presses and releases; "ok" is written back once
// the compositor has taken all of it. Between taps the pointer rests in the
// layout's bottom right corner, where its arrow lies off the screen but for
// a few pixels. The pointer is made through wlroots' virtual-pointer
// protocol and lasts as long as the tool runs. A phone has no pointer: start
// it only once the program under test has been seen on the screen without one.
//
// wayland_tap --seat: makes sure the compositor has a seat, with no pointer
// on it, and writes "ready". A headless phoc of Debian 12 makes its seat
// with the first input device it is given, and a phone's keyboard device,
// shell and on-screen keyboard need that seat before they start: a virtual
// pointer is made and taken away again, which leaves the seat without it.
#include "virtual-pointer-client.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr uint32_t left_button = 0x110; // BTN_LEFT
constexpr uint32_t released = 0;
constexpr uint32_t pressed = 1;

struct Globals
{
    wl_seat *seat = nullptr;
    zwlr_virtual_pointer_manager_v1 *manager = nullptr;
    uint32_t capabilities = 0;
    bool capabilities_known = false;
};

void seat_capabilities(void *data, wl_seat *, uint32_t capabilities)
{
    auto *globals = static_cast<Globals *>(data);
    globals->capabilities = capabilities;
    globals->capabilities_known = true;
}

void seat_name(void *, wl_seat *, const char *)
{}

const wl_seat_listener seat_listener = {seat_capabilities, seat_name};

void add_global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *globals = static_cast<Globals *>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat) {
        globals->seat =
            static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 2));
        wl_seat_add_listener(globals->seat, &seat_listener, globals);
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        globals->manager = static_cast<zwlr_virtual_pointer_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}

void remove_global(void *, wl_registry *, uint32_t)
{}

const wl_registry_listener registry_listener = {add_global, remove_global};

uint32_t now_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

bool read_number(const char *text, unsigned long &number)
{
    char *end = nullptr;
    number = std::strtoul(text, &end, 10);
    return end != text && *end == '\0';
}

void move(zwlr_virtual_pointer_v1 *pointer, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), x, y, width, height);
    zwlr_virtual_pointer_v1_frame(pointer);
}

void press(zwlr_virtual_pointer_v1 *pointer, uint32_t state)
{
    zwlr_virtual_pointer_v1_button(pointer, now_ms(), left_button, state);
    zwlr_virtual_pointer_v1_frame(pointer);
}

// The --seat mode: true once the compositor has a seat with no pointer on it.
bool make_seat(wl_display *display, Globals &globals)
{
    if (!globals.seat) {
        zwlr_virtual_pointer_v1 *pointer =
            zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, nullptr);
        // The seat's global comes with the device; then the device goes.
        for (int round = 0; round < 100 && !globals.seat; ++round) {
            if (wl_display_roundtrip(display) < 0)
                return false;
        }
        zwlr_virtual_pointer_v1_destroy(pointer);
        if (!globals.seat) {
            std::fprintf(stderr, "the compositor made no seat\n");
            return false;
        }
    }
    for (int round = 0; round < 100; ++round) {
        if (wl_display_roundtrip(display) < 0)
            return false;
        if (globals.capabilities_known && !(globals.capabilities & WL_SEAT_CAPABILITY_POINTER))
            return true;
    }
    std::fprintf(stderr, "a pointer stays on the seat\n");
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    const bool seat_only = argc == 2 && std::strcmp(argv[1], "--seat") == 0;
    unsigned long width = 0;
    unsigned long height = 0;
    if (!seat_only && (argc != 3 || !read_number(argv[1], width) || !read_number(argv[2], height) || width == 0 ||
        height == 0 || width > 100000 || height > 100000)) {
        std::fprintf(stderr,
                     "usage: %s WIDTH HEIGHT, then lines \"X Y\" on standard input\n"
                     "       %s --seat\n",
                     argv[0], argv[0]);
        return 2;
    }
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no Wayland compositor to connect to\n");
        return 1;
    }
    Globals globals;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &globals);
    wl_display_roundtrip(display);
    if (!globals.manager) {
        std::fprintf(stderr, "the compositor offers no virtual pointer\n");
        return 1;
    }
    if (seat_only) {
        if (!make_seat(display, globals))
            return 1;
        std::printf("ready\n");
        std::fflush(stdout);
        wl_seat_destroy(globals.seat);
        zwlr_virtual_pointer_manager_v1_destroy(globals.manager);
        wl_registry_destroy(registry);
        wl_display_roundtrip(display);
        wl_display_disconnect(display);
        return 0;
    }
    zwlr_virtual_pointer_v1 *pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);
    const auto w = uint32_t(width);
    const auto h = uint32_t(height);
    move(pointer, w - 1, h - 1, w, h);
    if (wl_display_roundtrip(display) < 0)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);

    char line[128];
    while (std::fgets(line, sizeof line, stdin)) {
        unsigned long x = 0;
        unsigned long y = 0;
        if (std::sscanf(line, "%lu %lu", &x, &y) != 2 || x >= width || y >= height) {
            std::fprintf(stderr, "not a point of the layout: %s", line);
            return 2;
        }
        // The program sees the pointer arrive before the press, as with a finger.
        move(pointer, uint32_t(x), uint32_t(y), w, h);
        wl_display_roundtrip(display);
        press(pointer, pressed);
        wl_display_roundtrip(display);
        press(pointer, released);
        wl_display_roundtrip(display);
        move(pointer, w - 1, h - 1, w, h);
        if (wl_display_roundtrip(display) < 0)
            return 1;
        std::printf("ok\n");
        std::fflush(stdout);
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(globals.manager);
    if (globals.seat)
        wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    const bool sent = wl_display_roundtrip(display) >= 0;
    wl_display_disconnect(display);
    return sent ? 0 : 1;
}
