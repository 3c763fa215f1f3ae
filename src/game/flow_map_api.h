#pragma once
// The flow map's event commands and Lua functions. They act on the scene's
// flow map through the stage context (`flowMap`); without one, or before
// DeclareFlowMap, they change nothing but the flags that a later
// declaration reads (the keep-off lists and the jump switches).
namespace serenade::script {
class CommandTable;
class LuaApi;
}  // namespace serenade::script

namespace serenade::game::flowmap {

// DeclareFlowMap, InitializeFlowMapState, PassedFlowPoint,
// PassedFlowPoint_NowFile, SetFlowPointState, GetFlowPointInfo,
// ClosingFlowMap, SearchFlowRoot, SearchFlowRestartPoint,
// GetFileNameFromPointID, SetFlowMapJumpAble, SetFlowMapClickable,
// KeepOffBlock, KeepOnAllBlock, HideFlowMapTemporary,
// ShowFlowMapTemporary, DeleteFlowConnectLine.
void registerCommands(script::CommandTable& table);

// ScChangeFortuneValue, ScGetLearnedFLowPointCount.
void registerLuaFunctions(script::LuaApi& api);

}  // namespace serenade::game::flowmap
