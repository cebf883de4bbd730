-- What every headless Ardour script of these tests starts with, loaded by each with
--   dofile (os.getenv ("LARKSPUR_REALHOST_DIR") .. "/ardour-common.lua")
-- (the drivers set the variable: ardour-lua gives a script no path of its own).

-- Ardour 8 aborts on its way out ("exception not rethrown"), which would lose whatever the
-- output still buffers: every line goes out as it is printed.
io.stdout:setvbuf ("line")

-- The drivers read the lines that start with "larkspur:"; any failure exits non-zero so that
-- the driver stops at once.
function fail (msg)
	print ("larkspur: ERROR " .. msg)
	os.exit (1)
end

-- Ardour's Dummy backend at the rate given, which keeps time without a sound card.
function start_dummy_engine (rate)
	if AudioEngine:set_backend ("None (Dummy)", "", "") == nil then
		fail ("no Dummy backend")
	end
	AudioEngine:set_sample_rate (rate)
	if AudioEngine:start (false) ~= 0 then
		fail ("the engine did not start: " .. AudioEngine:get_last_backend_error ())
	end
end
