/*
 * Keeps drawing contexts, bitmaps, regions and fonts in one shared state and copies pixels between
 * them through SDL surfaces. A handle is the object's address and is looked up in that state
 * before use, so an unknown one makes a call fail instead of being dereferenced. A blit resolves
 * its source and its target to surfaces by the kind of each context, copies, and then presents the
 * result if the target is a window or the screen. Regions are lists of rectangles that a window
 * takes over and that become the alpha mask of a shaped SDL window.
 */
#include "Platform/Window/Gdi.h"
#include "Platform/Window/ScreenCapture.h"
#include "Platform/Window/WindowObject.h"

#include <SDL.h>
#include <SDL_shape.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

// Every object DeleteObject frees: the handle is the object's address.
struct GdiObject {
    // Virtual because the state deletes objects through this base, and because dynamic_cast needs
    // it to tell a bitmap from a region or a font.
    virtual         ~GdiObject() = default;
};

struct HFONT__ : GdiObject {
    std::string     face;
    int             height = 0;
};

// Owns its surface, and with it the pixel memory that CreateDIBSection hands out.
struct HBITMAP__ : GdiObject {
    explicit HBITMAP__(SDL_Surface* s) : surface(s) {}
    ~HBITMAP__() override { SDL_FreeSurface(surface); }
    SDL_Surface*    surface;
};

// The rectangles may overlap or touch; they are not merged. An empty list is a valid, empty
// region.
struct HRGN__ : GdiObject {
    std::vector<RECT> rects;     // their union is the region
};

// The window and bitmap pointers are borrowed. Only the overlay belongs to the context, and
// CloseOverlay must run before the context is erased.
struct HDC__ {
    enum class Kind { Window, Screen, Memory };
    Kind            kind = Kind::Memory;
    HWND            window = nullptr;       // Kind::Window
    HBITMAP         bitmap = nullptr;       // Kind::Memory: the selected bitmap, if any
    SDL_Window*     overlay = nullptr;      // Kind::Screen: shows what was drawn to the screen
    RECT            overlayRect{};
};

namespace {

struct GdiState {
    std::map<const GdiObject*, std::unique_ptr<GdiObject>> objects;
    std::map<HDC, std::unique_ptr<HDC__>> contexts;
    HWND            capture = nullptr;
    HWND            active = nullptr;
};

GdiState& State()
{
    static GdiState state;
    return state;
}

// A memory context holds a one-pixel stock bitmap until another is selected.
HGDIOBJ const StockBitmap = reinterpret_cast<HGDIOBJ>(std::uintptr_t(0x5800));

// The map is keyed by the base-class address, which is why callers convert a typed handle to
// GdiObject before calling FindObject.
template <typename Object>
Object* Adopt(std::unique_ptr<Object> object)
{
    Object* handle = object.get();
    State().objects[handle] = std::move(object);
    return handle;
}

// Compares addresses only, so null, stock tokens and unknown handles give null without being read.
GdiObject* FindObject(HGDIOBJ handle)
{
    auto& objects = State().objects;
    auto it = objects.find(reinterpret_cast<const GdiObject*>(handle));
    return it == objects.end() ? nullptr : it->second.get();
}

HDC__* FindContext(HDC dc)
{
    auto& contexts = State().contexts;
    auto it = contexts.find(dc);
    return it == contexts.end() ? nullptr : it->second.get();
}

HDC NewContext(HDC__::Kind kind, HWND window)
{
    auto context = std::make_unique<HDC__>();
    context->kind = kind;
    context->window = window;
    HDC handle = context.get();
    State().contexts[handle] = std::move(context);
    return handle;
}

SDL_Surface* NewSurface(int width, int height)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (surface)
        SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
    return surface;
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Window surfaces stay in system memory: a surface drawn through a renderer
// would make SDL remake the window for OpenGL, losing its shape.
SDL_Surface* SurfaceOf(SDL_Window* sdl)
{
    // Set before the surface is requested, since SDL reads the hint when it creates one.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_GetWindowSurface(sdl);
}

// Fetched anew for each blit, because SDL invalidates a window's surface when the window is
// resized.
SDL_Surface* WindowSurface(HWND window)
{
    HWND__* w = FindWindowObject(window);
    return w && w->sdl ? SurfaceOf(w->sdl) : nullptr;
}

// The pixels a blit reads: rect is given in the source's coordinates and may
// be moved into a temporary surface (the screen).
SDL_Surface* SourceOf(HDC__& source, SDL_Rect* rect, SurfacePtr* temporary)
{
    switch (source.kind) {
    case HDC__::Kind::Memory:
        return source.bitmap ? source.bitmap->surface : nullptr;
    case HDC__::Kind::Window:
        return WindowSurface(source.window);
    case HDC__::Kind::Screen: {
        // A screen blit from 300,200 of 64 by 48 pixels reads into a 64 by 48 surface, and the
        // rectangle then becomes 0,0,64,48. The caller must keep the temporary alive until the
        // copy is done.
        temporary->reset(NewSurface(std::max(1, rect->w), std::max(1, rect->h)));
        if (!*temporary)
            return nullptr;
        SDL_Surface* s = temporary->get();
        ReadScreen(rect->x, rect->y, s->w, s->h, static_cast<std::uint8_t*>(s->pixels), s->pitch);
        rect->x = rect->y = 0;
        return s;
    }
    }
    return nullptr;
}

// Each screen context has one borderless window that covers exactly the rectangle drawn last. A
// blit of 100 by 50 at 10,20 wants {10, 20, 110, 70}; the same rectangle again reuses the window
// as it is, another one moves and resizes it.
SDL_Surface* OverlayFor(HDC__& screen, const SDL_Rect& rect)
{
    if (!StartVideo())
        return nullptr;
    const RECT wanted{rect.x, rect.y, rect.x + rect.w, rect.y + rect.h};
    if (!screen.overlay) {
        screen.overlay = SDL_CreateWindow("", rect.x, rect.y, rect.w, rect.h,
                                          SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR);
        if (!screen.overlay)
            return nullptr;
        SDL_ShowWindow(screen.overlay);
        screen.overlayRect = wanted;
    } else if (std::memcmp(&screen.overlayRect, &wanted, sizeof wanted) != 0) {
        SDL_SetWindowPosition(screen.overlay, rect.x, rect.y);
        SDL_SetWindowSize(screen.overlay, rect.w, rect.h);
        screen.overlayRect = wanted;
    }
    // Requested after any resize, which would have made an earlier surface invalid.
    return SurfaceOf(screen.overlay);
}

void CloseOverlay(HDC__& screen)
{
    if (screen.overlay)
        SDL_DestroyWindow(screen.overlay);
    screen.overlay = nullptr;
}

// One bitmap can be selected into several contexts, so all of them are searched; a pointer left
// behind would dangle once the bitmap is freed.
void Deselect(HBITMAP bitmap)
{
    for (auto& [handle, context] : State().contexts)
        if (context->bitmap == bitmap)
            context->bitmap = nullptr;
}

// The region as an alpha mask of the client area, for the video driver's shaping.
SurfacePtr RegionMask(HWND window, const HWND__& w)
{
    RECT outer{}, client{};
    POINT origin{0, 0};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    ClientToScreen(window, &origin);
    // Region rectangles count from the window's outer corner, the mask from the client area. With
    // the outer left edge at 100 and the client origin at 108, dx is 8 and a region edge at 20
    // lands at 12 in the mask.
    const int dx = origin.x - outer.left, dy = origin.y - outer.top;
    SurfacePtr mask(SDL_CreateRGBSurfaceWithFormat(0, std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom),
                                                   32, SDL_PIXELFORMAT_ARGB8888));
    if (!mask)
        return mask;
    // Without a region the mask is fully opaque, which gives an already shaped window its full
    // rectangle back. With one it starts transparent and only the rectangles are filled.
    SDL_FillRect(mask.get(), nullptr, w.hasRegion ? 0 : 0xFFFFFFFF);
    for (const RECT& r : w.region) {
        SDL_Rect inside{r.left - dx, r.top - dy, r.right - r.left, r.bottom - r.top};
        SDL_FillRect(mask.get(), &inside, 0xFFFFFFFF);
    }
    return mask;
}

// A shaped window has to be made as one: the plain SDL window gives way to a
// shaped one of the same place and size.
void MakeShaped(HWND__& w)
{
    if (w.shaped || !w.sdl)
        return;
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(w.sdl, &x, &y);
    SDL_GetWindowSize(w.sdl, &width, &height);
    const bool shown = (SDL_GetWindowFlags(w.sdl) & SDL_WINDOW_SHOWN) != 0;
    // SDL takes an unsigned position here, so negative coordinates, as on a monitor to the left,
    // are clamped to 0 and the real position is set below. The window is made hidden so that it
    // does not show up at the wrong place.
    SDL_Window* shaped = SDL_CreateShapedWindow(w.title.c_str(), unsigned(std::max(0, x)), unsigned(std::max(0, y)),
                                                unsigned(width), unsigned(height), SDL_WINDOW_HIDDEN);
    if (!shaped) {
        // No shapes on this driver: the window keeps its rectangle, without decorations.
        SDL_ClearError();
        SDL_SetWindowBordered(w.sdl, SDL_FALSE);
        SDL_SetWindowResizable(w.sdl, SDL_FALSE);
        return;
    }
    // Destroyed only once its replacement exists, so a failure above leaves the window usable.
    // SDL_Window and surface pointers taken before this are invalid afterwards.
    SDL_DestroyWindow(w.sdl);
    w.sdl = shaped;
    w.shaped = true;
    SDL_SetWindowPosition(w.sdl, x, y);
    if (shown)
        SDL_ShowWindow(w.sdl);
}

void ApplyRegion(HWND window, HWND__& w)
{
    if (!w.sdl)
        return;
    MakeShaped(w);
    if (!w.shaped)
        return;
    int x = 0, y = 0;
    // Read after MakeShaped, which may have replaced the SDL window.
    SDL_GetWindowPosition(w.sdl, &x, &y);
    if (SurfacePtr mask = RegionMask(window, w)) {
        SDL_WindowShapeMode mode{};
        mode.mode = ShapeModeBinarizeAlpha;
        // The mask holds only alpha 0 and 255, so this cutoff separates them cleanly.
        mode.parameters.binarizationCutoff = 128;
        if (SDL_SetWindowShape(w.sdl, mask.get(), &mode) != 0)
            SDL_ClearError();

    }
    // The first shape also moves the window to where it was made: keep it in place.
    SDL_SetWindowPosition(w.sdl, x, y);
}

} // namespace

// A null window means the whole screen. Each call makes a new context, which lives until ReleaseDC
// or DeleteDC.
HDC GetDC(HWND window)
{
    if (window && !IsWindow(window))
        return nullptr;
    return NewContext(window ? HDC__::Kind::Window : HDC__::Kind::Screen, window);
}

int ReleaseDC(HWND, HDC dc)
{
    HDC__* context = FindContext(dc);
    if (!context || context->kind == HDC__::Kind::Memory)
        return 0;
    // What was drawn to the screen disappears here, as the overlay goes with its context.
    CloseOverlay(*context);
    State().contexts.erase(dc);
    return 1;
}

HDC CreateCompatibleDC(HDC)
{
    return NewContext(HDC__::Kind::Memory, nullptr);
}

BOOL DeleteDC(HDC dc)
{
    HDC__* context = FindContext(dc);
    if (!context)
        return FALSE;
    CloseOverlay(*context);
    State().contexts.erase(dc);
    return TRUE;
}

// Accepts only 32-bit uncompressed top-down images, so the height must be negative: 640 and -480
// give a surface of 640 by 480. The pointer stored in bits belongs to the bitmap and ends with
// DeleteObject.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD)
{
    if (bits)
        *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS)
        return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biCompression != BI_RGB || h.biPlanes != 1 ||
        h.biWidth <= 0 || h.biHeight >= 0 || h.biWidth > 32768 || h.biHeight < -32768)
        return nullptr;
    SDL_Surface* surface = NewSurface(h.biWidth, -h.biHeight);
    if (!surface)
        return nullptr;
    SDL_memset(surface->pixels, 0, std::size_t(surface->pitch) * std::size_t(surface->h));
    HBITMAP bitmap = Adopt(std::make_unique<HBITMAP__>(surface));
    if (bits)
        *bits = surface->pixels;
    return bitmap;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    HDC__* context = FindContext(dc);
    if (!context || context->kind != HDC__::Kind::Memory)
        return nullptr;
    // A context without a bitmap reports the stock token. Passing that token back later deselects
    // the bitmap, so the usual save and restore works.
    HGDIOBJ previous = context->bitmap ? reinterpret_cast<HGDIOBJ>(static_cast<GdiObject*>(context->bitmap)) : StockBitmap;
    if (object == StockBitmap) {
        context->bitmap = nullptr;
        return previous;
    }
    auto* bitmap = dynamic_cast<HBITMAP__*>(FindObject(object));
    if (!bitmap)
        return nullptr;
    context->bitmap = bitmap;
    return previous;
}

BOOL DeleteObject(HGDIOBJ object)
{
    GdiObject* found = FindObject(object);
    if (!found)
        return FALSE;   // stock objects are tokens and stay
    // Must come before the erase, while contexts may still point at the bitmap.
    if (auto* bitmap = dynamic_cast<HBITMAP__*>(found))
        Deselect(bitmap);
    State().objects.erase(found);
    return TRUE;
}

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop)
{
    HDC__* to = FindContext(destination);
    HDC__* from = FindContext(source);
    if (!to || !from || rop != SRCCOPY)
        return FALSE;
    // An empty blit succeeds before any surface is fetched, so it neither reads the screen nor
    // opens an overlay.
    if (width <= 0 || height <= 0)
        return TRUE;
    SDL_Rect sourceRect{sourceX, sourceY, width, height};
    SurfacePtr temporary;
    SDL_Surface* pixels = SourceOf(*from, &sourceRect, &temporary);
    if (!pixels)
        return FALSE;
    SDL_Rect target{x, y, width, height};
    SDL_Surface* canvas = nullptr;
    switch (to->kind) {
    case HDC__::Kind::Memory: canvas = to->bitmap ? to->bitmap->surface : nullptr; break;
    case HDC__::Kind::Window: canvas = WindowSurface(to->window); break;
    // The overlay itself sits at the target position, so drawing starts at its own corner.
    case HDC__::Kind::Screen: canvas = OverlayFor(*to, target); target.x = target.y = 0; break;
    }
    if (!canvas)
        return to->kind == HDC__::Kind::Memory ? FALSE : TRUE;   // a window without a picture takes the blit
    SDL_SetSurfaceBlendMode(pixels, SDL_BLENDMODE_NONE);
    if (SDL_BlitSurface(pixels, &sourceRect, canvas, &target) != 0)
        return FALSE;
    if (to->kind == HDC__::Kind::Window) {
        // SDL_BlitSurface has clipped target to the part really drawn, so only that is presented,
        // and nothing if the blit fell outside the window.
        if (HWND__* w = FindWindowObject(to->window); w && w->sdl && target.w > 0 && target.h > 0)
            SDL_UpdateWindowSurfaceRects(w->sdl, &target, 1);
    } else if (to->kind == HDC__::Kind::Screen) {
        SDL_UpdateWindowSurface(to->overlay);
    }
    return TRUE;
}

BOOL GdiFlush()
{
    // Every blit is finished when it returns.
    return TRUE;
}

// Corners may come in either order: 50,40,10,10 becomes {10, 10, 50, 40}. A rectangle without area
// still yields a valid handle, to an empty region.
HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    auto region = std::make_unique<HRGN__>();
    const RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    if (r.right > r.left && r.bottom > r.top)
        region->rects.push_back(r);
    return Adopt(std::move(region));
}

int CombineRgn(HRGN destination, HRGN first, HRGN second, int mode)
{
    auto* to = dynamic_cast<HRGN__*>(FindObject(reinterpret_cast<HGDIOBJ>(static_cast<GdiObject*>(destination))));
    auto* a = dynamic_cast<HRGN__*>(FindObject(reinterpret_cast<HGDIOBJ>(static_cast<GdiObject*>(first))));
    auto* b = dynamic_cast<HRGN__*>(FindObject(reinterpret_cast<HGDIOBJ>(static_cast<GdiObject*>(second))));
    if (!to || !a || !b || mode != RGN_OR)
        return ERROR;
    // Built in a separate list first, so the destination may also be one of the two sources.
    std::vector<RECT> rects = a->rects;
    rects.insert(rects.end(), b->rects.begin(), b->rects.end());
    to->rects = std::move(rects);
    // Judged by the number of rectangles, not by the shape: two that join into one larger
    // rectangle still count as complex.
    return to->rects.empty() ? NULLREGION : to->rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int SetWindowRgn(HWND window, HRGN region, BOOL)
{
    HWND__* w = FindWindowObject(window);
    if (!w)
        return 0;
    auto* r = region ? dynamic_cast<HRGN__*>(FindObject(reinterpret_cast<HGDIOBJ>(static_cast<GdiObject*>(region))))
                     : nullptr;
    if (region && !r)
        return 0;
    // Kept apart from the list because an empty region hides everything, while no region shows the
    // full window.
    w->hasRegion = r != nullptr;
    w->region = r ? r->rects : std::vector<RECT>{};
    // Its rectangles have been copied, and the caller's handle is no longer valid after this.
    if (r)
        State().objects.erase(r);   // the window owns it from now on
    ApplyRegion(window, *w);
    return 1;
}

HWND SetCapture(HWND window)
{
    HWND previous = GetCapture();
    // Recorded even if SDL refuses the capture below, so GetCapture still reports this window.
    State().capture = IsWindow(window) ? window : nullptr;
    if (State().capture && WindowSystem::GetSdlWindow(window) && SDL_CaptureMouse(SDL_TRUE) != 0)
        SDL_ClearError();   // only a window with the pointer's focus can take it
    return previous;
}

BOOL ReleaseCapture()
{
    if (State().capture && StartVideo())
        SDL_CaptureMouse(SDL_FALSE);
    State().capture = nullptr;
    return TRUE;
}

// A window destroyed while it held the capture reads as null, although its handle is still stored.
HWND GetCapture()
{
    return IsWindow(State().capture) ? State().capture : nullptr;
}

HWND SetActiveWindow(HWND window)
{
    HWND previous = IsWindow(State().active) ? State().active : nullptr;
    // A null or dead window changes nothing: the active window stays and is returned.
    if (!IsWindow(window))
        return previous;
    State().active = window;
    if (SDL_Window* sdl = WindowSystem::GetSdlWindow(window); sdl && IsWindowVisible(window))
        SDL_RaiseWindow(sdl);
    return previous;
}

// Only the face name and the height are kept; a null face becomes an empty name. DeleteObject
// frees the font.
HFONT CreateFontA(int height, int, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, LPCSTR face)
{
    auto font = std::make_unique<HFONT__>();
    font->face = face ? face : "";
    font->height = height;
    return Adopt(std::move(font));
}

namespace WindowSystem {

// Returns a copy. An unknown handle and an empty region both give an empty list.
std::vector<RECT> GetRegionRects(HRGN region)
{
    auto* r = dynamic_cast<HRGN__*>(FindObject(reinterpret_cast<HGDIOBJ>(static_cast<GdiObject*>(region))));
    return r ? r->rects : std::vector<RECT>{};
}

std::vector<RECT> GetWindowRegionRects(HWND window)
{
    HWND__* w = FindWindowObject(window);
    return w ? w->region : std::vector<RECT>{};
}

// Stays true after SetWindowRgn removes the region, since the shaped window is kept and gets an
// opaque mask.
bool IsShapedWindow(HWND window)
{
    HWND__* w = FindWindowObject(window);
    return w && w->shaped;
}

} // namespace WindowSystem
