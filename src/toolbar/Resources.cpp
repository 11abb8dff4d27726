#include "toolbar/Resources.h"

#include <QtGlobal>

static void initKivoResources() { Q_INIT_RESOURCE(resources); }

namespace kivo {
void initResources() { initKivoResources(); }
}  // namespace kivo
