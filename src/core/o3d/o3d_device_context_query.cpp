/*
 * Brackets a query on this context; EndQuery marks a non-null query as issued even when it has no
 * D3D object.
 */
#include "platform/d3d11/sd3d_context.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_query.h"

void o3dDeviceContext::BeginQuery(o3dQuery* query) {
  if (query != nullptr && query->GetD3D() != nullptr) d3dContext_->Begin(query->GetD3D());
}

void o3dDeviceContext::EndQuery(o3dQuery* query) {
  if (query == nullptr) return;
  if (query->GetD3D() != nullptr) d3dContext_->End(query->GetD3D());
  query->issued_ = 1;
}
