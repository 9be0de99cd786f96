// The Dear ImGui renderer back end "imgui_impl_puxgraphics": the font atlas as an engine texture,
// and each frame's draw lists drawn through the engine renderer with the shader library's
// varying-colour programs. The application initialises it with its window and shuts it down on
// terminate; Dear ImGui 1.86 has no multiple viewports, so only the main window is drawn.
#pragma once

struct ImDrawData;
struct PuxColor;
class PuxGraphicsRenderer;
class PuxGraphicsTexture;

bool ImGui_ImplPuxGraphics_Init();
void ImGui_ImplPuxGraphics_Shutdown();
// Makes the font texture when there is none.
void ImGui_ImplPuxGraphics_NewFrame();
// Draws with the graphics state's renderer and no clear colour.
void ImGui_ImplPuxGraphics_RenderDrawData(ImDrawData* drawData);
bool ImGui_ImplPuxGraphics_CreateFontsTexture();
void ImGui_ImplPuxGraphics_DestroyFontsTexture();

// The drawing itself, for any engine renderer; a null clear colour keeps the target's pixels.
// Nothing happens (no pass begins) for draw data without lists or a zero-size framebuffer.
void ImGui_ImplPuxGraphics_RenderDrawDataWith(ImDrawData* drawData, PuxGraphicsRenderer* renderer,
                                              const PuxColor* clearColor);
// The font texture; null before the first new frame and after shutdown.
PuxGraphicsTexture* ImGui_ImplPuxGraphics_FontsTexture();
