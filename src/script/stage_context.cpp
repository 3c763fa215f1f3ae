/*
 * Provides one shared context with every part null, for code running without a scene.
 */
#include "script/stage_context.h"

namespace serenade::script {

const StageContext& NoStage() {
  static const StageContext none;
  return none;
}

}  // namespace serenade::script
