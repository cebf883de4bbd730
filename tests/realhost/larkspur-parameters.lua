-- Larkspur's parameter identifiers by a parameter's place in its list, which is fixed: hosts
-- show a VST3's parameters by their readable names ("Grid 1 Step 7"), while the tests name
-- them by identifier ("block06").  Loaded by the session scripts beside it.

local steps, grids, per_grid = 32, 5, 73
local grid_stems = { "Speed", "Dur", "GridNum", "Octave", "Vel", "Event", "gridshuffle",
	"griddelay", "gridMidiRoute" }
local global_stems = { "GlobalRestncBar", "GlobalInOrFixedVel", "inBuiltSynth",
	"sortedOrFirstEmptySelect", "Shuffle", "channon" }

-- The identifier at a place (from 0), or nil for a control the wrapper adds.
function larkspur_identifier (index)
	if index < grids * per_grid then
		local g, i = math.floor (index / per_grid), index % per_grid
		if i < 2 * steps then
			return (i % 2 == 0 and "block" or "velGridButton") .. g .. math.floor (i / 2)
		end
		return grid_stems[i - 2 * steps + 1] .. g
	end
	index = index - grids * per_grid
	if index < #global_stems then return global_stems[index + 1] end
	index = index - #global_stems
	-- Those added after the first release follow it: latch, a mute per grid, free running,
	-- fill, a direction per grid, a CC number per grid, the scenes' four.
	if index == 0 then return "latch" end
	if index <= grids then return "mute" .. (index - 1) end
	if index == grids + 1 then return "freeRun" end
	if index == grids + 2 then return "fill" end
	index = index - (grids + 3)
	if index < grids then return "direction" .. index end
	index = index - grids
	if index < grids then return "ccNumber" .. index end
	index = index - grids
	-- Then the scenes' four: the scene, how a change waits, program changes, the chain.
	local scene_stems = { "scene", "sceneChange", "programChangeScenes", "sceneChain" }
	if index < #scene_stems then return scene_stems[index + 1] end
	return nil
end
