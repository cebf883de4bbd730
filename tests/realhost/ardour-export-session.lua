-- Opens the session that ardour-make-session.lua built (with the MIDI region added),
-- sets Larkspur's parameters and exports the session range of the master bus to a
-- WAV file, all in one process, so that the settings reach the plug-in as a user's
-- edits would and do not depend on a state round trip.  Run by ardour-test.sh:
--
--   ardour7-lua ardour-export-session.lua DIR NAME RATE OUT_DIR KEY ID=VALUE...
--
-- Values are what Ardour shows: an LV2's own units, a VST3's normalised 0..1.

dofile (os.getenv ("LARKSPUR_REALHOST_DIR") .. "/ardour-common.lua")

if #arg < 5 then
	fail ("usage: ardour-export-session.lua DIR NAME RATE OUT_DIR KEY ID=VALUE...")
end
local dir, name, rate, out_dir, key = arg[1], arg[2], tonumber (arg[3]), arg[4], tonumber (arg[5])
local settings = {}
for i = 6, #arg do
	local id, value = string.match (arg[i], "^([%w_]+)=([-%d%.]+)$")
	if not id then fail ("bad setting '" .. arg[i] .. "'") end
	settings[#settings + 1] = { id = id, value = tonumber (value) }
end

start_dummy_engine (rate)

local session = load_session (dir, name)
if not session then fail ("could not load the session " .. dir) end

local route = session:route_by_name ("Larkspur")
if route:isnil () then fail ("no track Larkspur") end
local instrument = route:the_instrument ()
if instrument:isnil () then fail ("the track lost its instrument (plug-in not found?)") end

local regions = route:to_track ():playlist ():region_list ()
print ("larkspur: " .. regions:size () .. " region(s) on the track")
for r in regions:iter () do
	print ("larkspur: region " .. r:name () .. " at " .. r:position ():str () .. ", length " .. r:length ():str ())
end
if regions:size () ~= 1 then fail ("expected the one MIDI region") end

-- An LV2 plug-in's parameters are properties named after their URI
-- ("property-<uri>:block00"); a VST3's are known by their places in its list.
dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "larkspur-parameters.lua")
local controls = {}
local vst3 = instrument:to_insert ():type () == ARDOUR.PluginType.VST3
local automatable = instrument:to_automatable ()
for param in automatable:all_automatable_params ():iter () do
	local control = automatable:automation_control (param, false)
	if not control:isnil () then
		local id
		if vst3 then
			id = larkspur_identifier (param:id ())
		else
			id = string.match (control:name (), ":([%w_]+)$")
		end
		if id then controls[id] = control end
	end
end

for _, s in ipairs (settings) do
	local control = controls[s.id]
	if not control then fail ("no parameter " .. s.id) end
	control:set_value (s.value, PBD.GroupControlDisposition.NoGroup)
end
-- The values reach the plug-in in the next process cycles.
ARDOUR.LuaAPI.wait_for_process_callback (4, 5)
for _, s in ipairs (settings) do
	local got = controls[s.id]:get_value ()
	if math.abs (got - s.value) > 1e-6 then fail (s.id .. " reads back " .. got .. ", not " .. s.value) end
end
print ("larkspur: " .. #settings .. " parameters set")

local range = session:locations ():session_range_location ()
if not range then fail ("the session has no range") end
local from, to = range:start ():samples (), range:_end ():samples ()
print ("larkspur: exporting samples " .. from .. " to " .. to)

-- The key is also pressed on the plug-in itself before the export starts: Ardour
-- 7.3's export does not always deliver a note-on on the first sample of its range
-- (Ardour's own Reasonable Synth stays silent in some runs too), and Larkspur keeps
-- keys pressed while the transport is stopped ready for the start.
session:request_locate (from, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (200000)
local parser = ARDOUR.RawMidiParser ()
for _, b in ipairs ({ 0x90, key, 100 }) do
	if parser:process_byte (b) then
		instrument:to_plugininsert ():write_immediate_event (Evoral.EventType.MIDI_EVENT, parser:buffer_size (), parser:midi_buffer ())
	end
end
ARDOUR.LuaAPI.wait_for_process_callback (4, 5)

local export = session:simple_export ()
-- "WAV @ session-rate", one of the presets Ardour ships (16-bit WAV).
if not export:set_preset ("75969a1c-3133-4694-864b-a1fa50e43348") then fail ("no WAV export preset") end
export:set_folder (out_dir)
export:set_name ("host")
export:set_range (from, to)
if not export:check_outputs () then fail ("the master bus has no outputs to export") end
if not export:run_export () then fail ("the export failed") end
print ("larkspur: exported")
close_session ()
