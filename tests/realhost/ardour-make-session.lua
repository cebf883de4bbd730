-- Builds an Ardour session with one MIDI track whose instrument is Larkspur and
-- saves it, ready for a MIDI region.  Run by ardour-test.sh through ardour7-lua:
--
--   ardour7-lua ardour-make-session.lua DIR NAME RATE FORMAT PLUGIN
--
-- FORMAT is LV2 or VST3; PLUGIN is the LV2 URI or the VST3 name.  Every line this
-- script prints that starts with "larkspur:" is read by the driver; any failure
-- exits non-zero so that the driver stops at once.

dofile (os.getenv ("LARKSPUR_REALHOST_DIR") .. "/ardour-common.lua")

if #arg ~= 5 then
	fail ("usage: ardour-make-session.lua DIR NAME RATE FORMAT PLUGIN")
end

local dir, name, rate, format, plugin_id = arg[1], arg[2], tonumber (arg[3]), arg[4], arg[5]

local plugin_type
if format == "LV2" then
	plugin_type = ARDOUR.PluginType.LV2
elseif format == "VST3" then
	plugin_type = ARDOUR.PluginType.VST3
else
	fail ("unknown plug-in format " .. format)
end

start_dummy_engine (rate)

local session = create_session (dir, name, rate)
if not session then fail ("could not create the session in " .. dir) end
print ("larkspur: session " .. session:path () .. " at " .. session:nominal_sample_rate () .. " Hz, "
	.. session:get_block_size () .. " samples a block")

local info = ARDOUR.LuaAPI.new_plugin_info (plugin_id, plugin_type)
if info:isnil () then fail ("Ardour does not know the " .. format .. " plug-in " .. plugin_id) end

local midi = ARDOUR.DataType ("midi")
local audio = ARDOUR.DataType ("audio")
local tracks = session:new_midi_track (ARDOUR.ChanCount (midi, 1), ARDOUR.ChanCount (audio, 2), true,
	info, nil, nil, 1, "Larkspur", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
if tracks:size () ~= 1 then fail ("could not add the MIDI track") end
local track = tracks:front ()

local instrument = track:the_instrument ()
if instrument:isnil () then fail ("the track has no instrument") end
local plugin = instrument:to_plugininsert ():plugin (0)
print ("larkspur: loaded " .. format .. " '" .. plugin:name () .. "' (" .. plugin:unique_id ()
	.. "), maker '" .. plugin:maker () .. "', " .. instrument:output_streams ():n_audio () .. " audio outputs")

local count = 0
local automatable = instrument:to_automatable ()
for param in automatable:all_automatable_params ():iter () do
	if not automatable:automation_control (param, false):isnil () then count = count + 1 end
end
print ("larkspur: " .. count .. " automatable parameters")

print ("larkspur: track " .. track:name () .. " playlist " .. track:to_track ():playlist ():name ())
session:save_state ("", false, false, false, false, false)
close_session ()
print ("larkspur: saved")
