/*
 * Draws an open dialog's child windows as Dear ImGui widgets and turns what a person does to them
 * into DialogInput calls. Open builds an ImGui context and a GL context for the dialog's window
 * and registers OnEvent; each Frame pumps events, reads the controls anew, draws them and then
 * passes on a waiting key. The class keeps no copy of a control's state, since the child windows
 * own it. MeasureDialogTexts walks the same children with the same font and style but only
 * computes sizes.
 */
#include "Platform/Dialog/DialogView.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <array>
#include <cfloat>
#include <cstring>
#include <string>

namespace {

// DejaVu Sans at this height sets about as wide as "MS Sans Serif" 8, the font
// the templates were laid out for, so every text fits its control.
constexpr float DialogFontSize = 11.0f;

// The view and MeasureDialogTexts both take their font from here, so measured widths match drawn
// ones. When the file gives no font, ImGui's built-in one stands in, with other glyph widths.
ImFont* AddDialogFont(ImFontAtlas& fonts)
{
    ImFontConfig config;
    config.OversampleH = 1;
    config.PixelSnapH = true;      // whole pixels keep small text sharp
    if (ImFont* font = fonts.AddFontFromFileTTF(DIALOG_FONT_FILE, DialogFontSize, &config))
        return font;
    return fonts.AddFontDefault();
}

// The frames hug the text: a check box is 10 dialog units (16 pixels) high.
void ApplyDialogStyle(ImGuiStyle& style)
{
    style.FramePadding = ImVec2(4.0f, 2.0f);
    style.ItemInnerSpacing = ImVec2(4.0f, 4.0f);
}

// An ampersand stays only when another follows it, so "&Start" gives "Start" and "A&&B" gives
// "A&B". Looking at c[1] is within bounds because the terminator follows the last character.
std::string Label(const char* text)
{
    // "&Start" underlines its S on the target; here the ampersand just goes.
    std::string out;
    for (const char* c = text; *c; ++c)
        if (*c != '&' || c[1] == '&')
            out += *c;
    return out;
}

// The buffer has one more byte than the reported length for the terminator; the resize then cuts
// the string to what was really copied.
std::string TextOf(HWND control)
{
    std::string text(size_t(GetWindowTextLengthA(control)) + 1, '\0');
    GetWindowTextA(control, text.data(), int(text.size()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::string ClassOf(HWND control)
{
    char name[32] = {};
    GetClassNameA(control, name, sizeof name);
    return name;
}

// The index must be that of an existing entry, because the buffer is sized from the length the
// combo box reports for it. Callers take it from CB_GETCURSEL when that is not negative, or count
// up to CB_GETCOUNT.
std::string ComboEntry(HWND combo, int index)
{
    std::string s(size_t(SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(index), 0)) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, WPARAM(index), LPARAM(s.data()));
    s.resize(std::strlen(s.c_str()));
    return s;
}

// Multi-line edits show "\r\n" line ends as the target's do.
std::string WithoutReturns(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

} // namespace

// The sink gets the raw address of the view, so the view must stay in its unique_ptr until the
// destructor takes the sink away again.
std::unique_ptr<CDialogView> CDialogView::Open(HWND dialog)
{
    SDL_Window* window = WindowSystem::GetSdlWindow(dialog);
    if (!window || !WindowSystem::HasDisplay() || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL))
        return nullptr;
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (!gl)
        return nullptr;
    std::unique_ptr<CDialogView> view(new CDialogView);
    view->dialog = dialog;
    view->window = window;
    view->gl = gl;
    // ImGui's current context is global. Another dialog's view may be in the middle of its frame,
    // so its context is put back at the end.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    view->imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(view->imgui);
    // Without a file name ImGui does not read or write its imgui.ini.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsLight();
    ApplyDialogStyle(ImGui::GetStyle());
    AddDialogFont(*ImGui::GetIO().Fonts);
    ImGui_ImplSDL2_InitForOpenGL(window, gl);
    ImGui_ImplOpenGL2_Init();
    ImGui::SetCurrentContext(previous);
    // Registered once the context and both backends exist, since OnEvent hands events straight to
    // them.
    WindowSystem::SetEventSink(dialog, OnEvent, view.get());
    SDL_RaiseWindow(window);
    return view;
}

// Goes backwards through Open: first no more events, then the backends while their ImGui and GL
// contexts are current, then the ImGui context, and the GL context last because the renderer's
// shutdown still frees its objects there.
CDialogView::~CDialogView()
{
    WindowSystem::SetEventSink(dialog, nullptr, nullptr);
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(imgui);
    SDL_GL_MakeCurrent(window, gl);
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(imgui);
    // If this view's context was the current one it has just been destroyed, so null is set rather
    // than a dangling pointer.
    ImGui::SetCurrentContext(previous == imgui ? nullptr : previous);
    SDL_GL_DeleteContext(gl);
}

// Runs while events are pumped, with the view as context. ImGui sees each event first; closing and
// mouse moves go to the dialog at once, while Return and Escape wait in pendingKey. It leaves this
// view's ImGui context current.
void CDialogView::OnEvent(HWND, const SDL_Event& e, void* context)
{
    auto* self = static_cast<CDialogView*>(context);
    ImGui::SetCurrentContext(self->imgui);
    ImGui_ImplSDL2_ProcessEvent(&e);
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
        // Key repeats are skipped, so a Return held down counts once. While one key waits, further
        // ones are dropped until Frame has taken it.
        DialogInput::Close(self->dialog);
    } else if (e.type == SDL_KEYDOWN && !e.key.repeat && !self->pendingKey) {
        // Taken after the next frame's widgets: the text typed before the key
        // reaches its field only there.
        if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
            self->pendingKey = VK_RETURN;
        else if (e.key.keysym.sym == SDLK_ESCAPE)
            self->pendingKey = VK_ESCAPE;
    } else if (e.type == SDL_MOUSEMOTION) {
        // The pointer is already where the person put it: moving it again
        // would pull it off the dialog whenever our idea of the dialog's place
        // is off from the X server's.
        SendMessageA(self->dialog, WM_MOUSEMOVE, 0, MAKELPARAM(e.motion.x, e.motion.y));
    }
}

// Needs a view made by Open. Widget calls and PressKey can run the dialog's procedure, so the
// dialog's state may have changed by the time this returns.
void CDialogView::Frame()
{
    WindowSystem::PumpEvents();
    // Set after pumping, because the events may have reached another view's OnEvent, which makes
    // its own context current. The same goes for GL when several dialogs are open.
    ImGui::SetCurrentContext(imgui);
    SDL_GL_MakeCurrent(window, gl);
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();

    const ImGuiIO& io = ImGui::GetIO();
    // The one ImGui window covers the whole SDL window, so its local coordinates equal the
    // dialog's client coordinates.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::Begin("##dialog", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    int index = 0;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        DrawControl(child, index++);
    ImGui::End();
    ImGui::PopStyleVar();

    ImGui::Render();
    glViewport(0, 0, int(io.DisplaySize.x), int(io.DisplaySize.y));
    glClearColor(0.83f, 0.82f, 0.78f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window);
    // Cleared before the call, so the key is sent once and OnEvent can take a new one while the
    // dialog's procedure runs.
    if (const WPARAM key = pendingKey) {
        pendingKey = 0;
        DialogInput::PressKey(dialog, key);
    }
}

// Picks the widget by window class; whatever is not a button, combo box or edit is treated as a
// static. The index is the child's place among its siblings and serves as its ImGui identity.
void CDialogView::DrawControl(HWND control, int index)
{
    // Everything read here can change under a click: the dialog's procedure
    // runs inside the widget calls.
    RECT r;
    // Window rectangles are in screen coordinates. Taking off the dialog's client origin gives the
    // place inside it: a left edge at 310 with the origin at 300 is drawn at 10.
    GetWindowRect(control, &r);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    const ImVec2 at(float(r.left - origin.x), float(r.top - origin.y));
    const ImVec2 size(float(r.right - r.left), float(r.bottom - r.top));
    const DWORD style = DWORD(GetWindowLongPtrA(control, GWL_STYLE));
    const int id = GetDlgCtrlID(control);
    const std::string cls = ClassOf(control);
    const std::string text = TextOf(control);
    const bool enabled = IsWindowEnabled(control);

    // Labels such as "##edit" and ids such as IDC_STATIC repeat within a dialog; the index keeps
    // ImGui from mixing those widgets up.
    ImGui::PushID(index);
    ImGui::SetCursorPos(at);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // SetCursorPos takes window coordinates but the draw list wants screen ones, so the same point
    // is read back in that form.
    const ImVec2 screen = ImGui::GetCursorScreenPos();
    // The low four bits hold one number, not separate flags: BS_AUTOCHECKBOX (3) contains the bit
    // of BS_DEFPUSHBUTTON (1), so the masked value is compared whole.
    if (cls == "BUTTON" && (style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
        bool checked = SendMessageA(control, BM_GETCHECK, 0, 0) == LRESULT(BST_CHECKED);
        ImGui::BeginDisabled(!enabled);
        // ImGui flips only the local variable. The click goes to the control, and the next frame
        // shows whatever mark it then has.
        if (ImGui::Checkbox(Label(text.c_str()).c_str(), &checked))
            DialogInput::Click(dialog, id);
        ImGui::EndDisabled();
    } else if (cls == "BUTTON") {
        const bool isDefault = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        if (isDefault)
            ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 2.0f);
        ImGui::BeginDisabled(!enabled);
        if (ImGui::Button(Label(text.c_str()).c_str(), size))
            DialogInput::Click(dialog, id);
        ImGui::EndDisabled();
        if (isDefault)
            ImGui::PopStyleVar();
    } else if (cls == "COMBOBOX") {
        const int count = int(SendMessageA(control, CB_GETCOUNT, 0, 0));
        const int selected = int(SendMessageA(control, CB_GETCURSEL, 0, 0));
        auto entry = [control](int i) { return ComboEntry(control, i); };
        ImGui::SetNextItemWidth(size.x);
        ImGui::BeginDisabled(!enabled);
        // With nothing selected the index is CB_ERR (-1), and the closed box is drawn empty
        // without asking for an entry.
        if (ImGui::BeginCombo("##combo", selected >= 0 ? entry(selected).c_str() : "")) {
            for (int i = 0; i < count; ++i)
                if (ImGui::Selectable(entry(i).c_str(), i == selected))
                    DialogInput::Select(dialog, id, i);
            ImGui::EndCombo();
        }
        ImGui::EndDisabled();
    } else if (cls == "EDIT") {
        ImGui::BeginDisabled(!enabled);
        if (style & ES_MULTILINE) {
            // ImGui works on a local copy and nothing typed there goes back to the control. The
            // multi-line edits of the program's templates are all read-only.
            std::string shown = WithoutReturns(text);
            ImGui::InputTextMultiline("##edit", shown.data(), shown.size() + 1, size,
                                      (style & ES_READONLY) ? ImGuiInputTextFlags_ReadOnly : 0);
        } else {
            // Room for 1023 bytes and the terminator; the array starts zeroed, so strncpy's result
            // ends in a zero even when it cuts the text.
            std::array<char, 1024> buffer{};
            std::strncpy(buffer.data(), text.c_str(), buffer.size() - 1);
            ImGui::SetNextItemWidth(size.x);
            if (ImGui::InputText("##edit", buffer.data(), buffer.size(),
                                 (style & ES_READONLY) ? ImGuiInputTextFlags_ReadOnly : 0))
                DialogInput::Type(dialog, id, buffer.data());
        }
        ImGui::EndDisabled();
    } else if ((style & SS_TYPEMASK) == SS_ETCHEDHORZ) {
        draw->AddLine(screen, ImVec2(screen.x + size.x, screen.y), IM_COL32(128, 128, 128, 255));
    } else if ((style & SS_TYPEMASK) == SS_ETCHEDFRAME) {
        draw->AddRect(screen, ImVec2(screen.x + size.x, screen.y + size.y), IM_COL32(128, 128, 128, 255));
    } else {
        if (style & SS_NOTIFY) {
            // An unseen button over the whole box takes the click. It stands outside
            // BeginDisabled, so a static with WS_DISABLED, such as 1023 in dialog 104, still
            // passes clicks on. ImGui does not accept a zero size, hence the minimum of 1.
            if (ImGui::InvisibleButton("##link", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f))))
                DialogInput::Click(dialog, id);
            // The button moved the cursor on; the text has to start at the same corner.
            ImGui::SetCursorPos(at);
        }
        ImGui::PushTextWrapPos(at.x + size.x);
        if (enabled)
            ImGui::TextUnformatted(WithoutReturns(text).c_str());
        else
            ImGui::TextDisabled("%s", WithoutReturns(text).c_str());
        ImGui::PopTextWrapPos();
    }
    ImGui::PopID();
}

// Works in a temporary ImGui context without any backend, so no window or GL is touched. Its cases
// must follow those of DrawControl, or the sizes no longer describe what is drawn.
std::vector<DialogTextFit> MeasureDialogTexts(HWND dialog)
{
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiStyle& look = ImGui::GetStyle();
    ApplyDialogStyle(look);
    ImFont* font = AddDialogFont(*ImGui::GetIO().Fonts);
    unsigned char* pixels = nullptr;
    int atlasWidth = 0, atlasHeight = 0;
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &atlasWidth, &atlasHeight);   // lays the glyphs out

    // With the 11 pixel font and 2 pixels of padding above and below, a frame is 15 high and fits
    // a 16 pixel check box row.
    const float frame = font->FontSize + 2.0f * look.FramePadding.y;
    const float padding = 2.0f * look.FramePadding.x;
    auto widthOf = [font](const std::string& text) {
        return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.c_str()).x;
    };
    std::vector<DialogTextFit> fits;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(child, &r);
        const float boxWidth = float(r.right - r.left), boxHeight = float(r.bottom - r.top);
        const DWORD style = DWORD(GetWindowLongPtrA(child, GWL_STYLE));
        const int id = GetDlgCtrlID(child);
        const std::string cls = ClassOf(child);
        const std::string text = TextOf(child);
        if (cls == "BUTTON" && (style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
            const std::string label = Label(text.c_str());
            // The check mark is a square of the frame's height: 15 for it, 4 for the gap, then the
            // label.
            fits.push_back({id, label, frame + look.ItemInnerSpacing.x + widthOf(label), frame, boxWidth,
                            boxHeight});
        } else if (cls == "BUTTON") {
            const std::string label = Label(text.c_str());
            fits.push_back({id, label, widthOf(label) + padding, frame, boxWidth, boxHeight});
        } else if (cls == "COMBOBOX") {
            // The arrow is a square of the frame's height.
            const int count = int(SendMessageA(child, CB_GETCOUNT, 0, 0));
            // Each entry can become the shown one, so each is measured; an empty combo box adds
            // nothing.
            for (int i = 0; i < count; ++i) {
                const std::string entry = ComboEntry(child, i);
                fits.push_back({id, entry, widthOf(entry) + padding + frame, frame, boxWidth, boxHeight});
            }
        } else if (cls == "EDIT") {
            if (!(style & ES_MULTILINE))
                fits.push_back({id, text, widthOf(text) + padding, frame, boxWidth, boxHeight});
        } else if ((style & SS_TYPEMASK) != SS_ETCHEDHORZ && (style & SS_TYPEMASK) != SS_ETCHEDFRAME) {
            // Measured without wrapping, so a line counts at its full width and only line breaks
            // in the text add height.
            const ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, WithoutReturns(text).c_str());
            fits.push_back({id, text, size.x, size.y, boxWidth, boxHeight});
        }
    }
    ImGui::DestroyContext(context);
    ImGui::SetCurrentContext(previous);
    return fits;
}
