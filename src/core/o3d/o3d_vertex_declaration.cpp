/*
 * Destroying a declaration gives back each element's interned semantic name, then unlinks the
 * declaration from its device.
 */
#include "src/core/o3d/o3d_vertex_declaration.h"

#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_shader.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/text/symbol.h"

o3dVertexDeclaration::~o3dVertexDeclaration() {
  if (oSymbolTable* table = oSymbolTable::Global()) {
    for (const Element& e : elements_) table->Release(e.symbol);
  }
  device_->Unlink(this);
}
