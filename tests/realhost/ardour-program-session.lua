-- The program round trip in headless Ardour: a session with one Larkspur VST3 track per way of
-- choosing a program, edits made after the choice, saved, and the values read back after the
-- session is loaded again.  Run by ardour-program-test.sh through ardour7-lua:
--
--   ardour7-lua ardour-program-session.lua make DIR NAME RATE PLUGIN PRESET
--   ardour7-lua ardour-program-session.lua check DIR NAME RATE
--
-- make adds the tracks "Host preset" (PRESET picked in Ardour's preset list, which sets the
-- VST3's program) and "No preset", then on both clicks steps 7 and 8 of grid 1 (block06,
-- block07) and mutes grid 5 (mute4), and saves.  Both modes print every parameter of every
-- Larkspur as "larkspur: value TRACK ID VALUE" (Ardour's normalised values), which the driver
-- compares.

dofile (os.getenv ("LARKSPUR_REALHOST_DIR") .. "/ardour-common.lua")

local mode = arg[1]
if not ((mode == "make" and #arg == 6) or (mode == "check" and #arg == 4)) then
	fail ("usage: ardour-program-session.lua make DIR NAME RATE PLUGIN PRESET | check DIR NAME RATE")
end
local dir, name, rate = arg[2], arg[3], tonumber (arg[4])
local tracks = { "Host preset", "No preset" }

start_dummy_engine (rate)

-- A VST3's parameters by identifier, from their places in its list.
dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "larkspur-parameters.lua")
local function controls_of (instrument)
	local controls = {}
	local automatable = instrument:to_automatable ()
	for param in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (param, false)
		local id = larkspur_identifier (param:id ())
		if not control:isnil () and id then
			controls[id] = control
		end
	end
	return controls
end

local function print_values (session)
	for _, track_name in ipairs (tracks) do
		local route = session:route_by_name (track_name)
		if route:isnil () then fail ("no track " .. track_name) end
		local instrument = route:the_instrument ()
		if instrument:isnil () then fail (track_name .. " has no instrument (plug-in not found?)") end
		local names = {}
		local controls = controls_of (instrument)
		for id, _ in pairs (controls) do names[#names + 1] = id end
		table.sort (names)
		for _, id in ipairs (names) do
			print (string.format ("larkspur: value %s %s %.6f", track_name:gsub (" ", "_"), id, controls[id]:get_value ()))
		end
	end
end

local session
if mode == "make" then
	local plugin_id, preset_label = arg[5], arg[6]
	session = create_session (dir, name, rate)
	if not session then fail ("could not create the session in " .. dir) end
	local info = ARDOUR.LuaAPI.new_plugin_info (plugin_id, ARDOUR.PluginType.VST3)
	if info:isnil () then fail ("Ardour does not know the VST3 plug-in " .. plugin_id) end

	local midi = ARDOUR.DataType ("midi")
	local audio = ARDOUR.DataType ("audio")
	for _, track_name in ipairs (tracks) do
		local added = session:new_midi_track (ARDOUR.ChanCount (midi, 1), ARDOUR.ChanCount (audio, 2), true,
			info, nil, nil, 1, track_name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
		if added:size () ~= 1 then fail ("could not add the track " .. track_name) end
	end
	ARDOUR.LuaAPI.wait_for_process_callback (4, 5)

	-- The preset as Ardour's preset menu offers it: one of the VST3's programs.
	local plugin = session:route_by_name ("Host preset"):the_instrument ():to_plugininsert ():plugin (0)
	local preset = plugin:preset_by_label (preset_label)
	if preset == nil or preset.label ~= preset_label then fail ("Ardour lists no preset '" .. preset_label .. "'") end
	print ("larkspur: preset '" .. preset.label .. "' " .. preset.uri)
	if not plugin:load_preset (preset) then fail ("Ardour could not load the preset '" .. preset_label .. "'") end
	-- The program's values reach Ardour's controls over the next cycles; a user's first click
	-- comes later than that.
	ARDOUR.LuaAPI.wait_for_process_callback (8, 5)
	ARDOUR.LuaAPI.usleep (500000)
	ARDOUR.LuaAPI.wait_for_process_callback (8, 5)
	print ("larkspur: loaded the preset '" .. preset_label .. "'")

	for _, track_name in ipairs (tracks) do
		local controls = controls_of (session:route_by_name (track_name):the_instrument ())
		for id, value in pairs ({ block06 = 0.5, block07 = 0.5, mute4 = 1.0 }) do
			if not controls[id] then fail ("no parameter " .. id) end
			controls[id]:set_value (value, PBD.GroupControlDisposition.NoGroup)
		end
	end
	ARDOUR.LuaAPI.wait_for_process_callback (4, 5)
	print_values (session)
	session:save_state ("", false, false, false, false, false)
	print ("larkspur: saved")
else
	session = load_session (dir, name)
	if not session then fail ("could not load the session " .. dir) end
	ARDOUR.LuaAPI.wait_for_process_callback (4, 5)
	print_values (session)
	print ("larkspur: checked")
end
close_session ()
