// Inside the DXGI stand-in: the factory's swap-chain creation, kept beside the swap chains it
// makes (DXGISwapChain.cpp).
#pragma once

#include "sys/d3d12/DXGI.h"

namespace d3d12standin {

// CreateSwapChainForHwnd without the factory: the queue, the Win32 stand-in's window, a flip
// model description; a fullscreen description is refused.
HRESULT createSwapChain(IUnknown* queue, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                        const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc, IDXGISwapChain1** out);

} // namespace d3d12standin
