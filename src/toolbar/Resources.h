#pragma once
namespace kivo {
// Glyphs and the pencil cursor live in a static library: make sure they are registered.
void initResources();
}  // namespace kivo
