// The Dear ImGui platform back end "imgui_impl_puxnativeapp": display size, framebuffer scale and
// frame time from the native application's main window, its events turned into the UI's input,
// the UI's cursor requests and clipboard through the application. Dear ImGui 1.86 has no multiple
// viewports, so the main window is the only one; its input is the legacy key map and key array.
#pragma once

struct QYEvent;
struct QYWindowController;

// The cursor codes, the key map, the clipboard hooks and the back-end name; the main window is the
// running native application's.
bool ImGui_ImplPuxNativeApp_Init();
void ImGui_ImplPuxNativeApp_Shutdown();
// Display size, framebuffer scale and the time since the previous frame (at most 0.25 s, never 0),
// then the cursor the UI asks for.
void ImGui_ImplPuxNativeApp_NewFrame();
// Feeds one event to the UI; true for the types the UI takes. Window events answer true for the
// main window only.
bool ImGui_ImplPuxNativeApp_ProcessEvent(QYWindowController* controller, QYEvent* event);
