-- Quorvane in a real Ardour session, run headless by ardour7-lua on the "None (Dummy)" backend.
--
--   ardour7-lua QuorvaneSession.lua FORMAT PHASE SESSION_DIR
--
-- FORMAT is VST3 or LV2. PHASE "create" builds a session: a track "Pad" (a constant level, then
-- Quorvane, then a probe that keeps the lowest and highest block peak) and a track "Kick" (a 60 Hz
-- burst every 500 ms) that feeds Quorvane's sidechain through a send, as Ardour's pin dialog does.
-- It checks the sidechain pins, the parameter values Ardour shows, the ducking and the reported
-- latency after a lookahead change, and saves. PHASE "reopen" loads the saved session and checks
-- that the settings came back. PHASE "playback" builds a session of its own in which both tracks
-- play their signals back from disk (bounced from the same generators) and measures where the duck
-- begins with and without lookahead. The checks print "ok", "FAIL" or "note" lines and end with a
-- RESULT line, which the calling script reads (ardour7-lua's exit status says nothing about them).

local format, phase, dir = arg[1], arg[2], arg[3]
local name = "quorvane"
local sampleRate = 48000
local lookaheadMs = 10
local lv2Uri = "https://veldrin.example/plugins/quorvane"

local failures = 0
local function check (ok, what)
	if ok then
		print ("ok - " .. what)
	else
		print ("FAIL - " .. what)
		failures = failures + 1
	end
	return ok
end

local function note (what) print ("note - " .. what) end

local function finish ()
	print (string.format ("RESULT %s %s %s", format, phase, failures == 0 and "pass" or "fail"))
end

local audio = ARDOUR.DataType ("audio")
local wait = function (ms) ARDOUR.LuaAPI.usleep (ms * 1000) end

-- The product's parameters in host order, and the plain defaults of the continuous ones.
local productParameters = {
	"Output Gain", "Spectral Mode", "Pump", "Absolute Zero", "Envelope Mode", "Envelope Trigger",
	"Envelope Length", "Input 1 Enabled", "Input 1 Duck Amount", "Input 1 Attack", "Input 1 Release",
	"Input 1 Shape", "Input 1 Hold", "Input 1 0K Mode", "Input 1 Mute", "Input 1 Mute Length",
	"Input 1 Spectral Mode", "Input 1 Band Low Freq", "Input 1 Band High Freq", "Input 1 Release Sync",
	"Input 1 Release Division", "Input 1 Lookahead", "Input 1 HP Enabled", "Input 1 HP Freq",
	"Input 1 HP Slope", "Input 1 LP Enabled", "Input 1 LP Freq", "Input 1 LP Slope",
}
local plainDefaults = {
	["Output Gain"] = 0, ["Envelope Trigger"] = -50, ["Envelope Length"] = 200,
	["Input 1 Duck Amount"] = 100, ["Input 1 Attack"] = 0, ["Input 1 Release"] = 35,
	["Input 1 Hold"] = 0, ["Input 1 Mute Length"] = 5, ["Input 1 Band Low Freq"] = 200,
	["Input 1 Band High Freq"] = 500, ["Input 1 Lookahead"] = 0, ["Input 1 HP Freq"] = 100,
	["Input 1 LP Freq"] = 10000,
}
local lookaheadMaxMs = 25

local function controls (proc)
	local result = {}
	local a = proc:to_automatable ()
	for param in a:all_automatable_params ():iter () do
		local c = a:automation_control (param, false)
		if not c:isnil () then result[c:desc ().label] = c end
	end
	return result
end

-- JUCE's VST3 wrapper hands Ardour normalised values (0..1, linear for the lookahead's range);
-- the LV2 declares plain ones.
local function lookaheadControlValue (ms)
	return format == "VST3" and ms / lookaheadMaxMs or ms
end

local function near (a, b) return math.abs (a - b) <= 1e-4 * math.max (1, math.abs (b)) end

-- Compares what Ardour shows for each parameter with the value the plug-in holds: its declared
-- default, except the lookahead, which was set to lookaheadMs.
local function checkShownValues (proc, lookahead, what)
	local byLabel = controls (proc)
	local missing, wrong = {}, {}
	for _, label in ipairs (productParameters) do
		local c = byLabel[label]
		if not c then
			missing[#missing + 1] = label
		else
			local expected = label == "Input 1 Lookahead" and lookaheadControlValue (lookahead) or c:normal ()
			if not near (c:get_value (), expected) then
				wrong[#wrong + 1] = string.format ("%s shows %g, plug-in holds %g", label, c:get_value (), expected)
			end
		end
	end
	check (#missing == 0, string.format ("%s: Ardour lists the %d parameters%s", what, #productParameters,
		#missing > 0 and (" (missing: " .. table.concat (missing, ", ") .. ")") or ""))

	if format == "LV2" and #wrong > 0 then
		-- Ardour 7 keeps its own value for an LV2 parameter that a plug-in exposes as a patch
		-- property (the only kind JUCE 7 writes): it starts empty, reads as 0, and takes neither
		-- the declared default nor the plug-in's notifications. The plug-in's own values are
		-- checked through the audio and the latency instead.
		note (string.format ("%s: Ardour shows its own values for the LV2 parameters, not the plug-in's (%d differ, e.g. %s)",
			what, #wrong, wrong[1]))
		local badDefaults = {}
		for label, value in pairs (plainDefaults) do
			if byLabel[label] and not near (byLabel[label]:normal (), value) then
				badDefaults[#badDefaults + 1] = string.format ("%s %g", label, byLabel[label]:normal ())
			end
		end
		check (#badDefaults == 0, string.format ("%s: the bundle declares the real defaults to Ardour%s", what,
			#badDefaults > 0 and (" (wrong: " .. table.concat (badDefaults, ", ") .. ")") or ""))
	else
		check (#wrong == 0, string.format ("%s: Ardour shows the plug-in's values%s", what,
			#wrong > 0 and (" (" .. table.concat (wrong, "; ") .. ")") or ""))
	end
end

local function processorNamed (route, procName)
	for i = 0, 8 do
		local p = route:nth_plugin (i)
		if p:isnil () then return nil end
		if p:display_name () == procName then return p end
	end
end

-- Two seconds of the running engine, measured on Pad after Quorvane: blocks, lowest and highest
-- block peak, and where in the trigger period the last duck began.
local function measure ()
	local probe = processorNamed (Session:route_by_name ("Pad"), "Quorvane Test Probe")
	local m = probe:to_plugininsert ():plugin (0):to_luaproc ():shmem ():to_float (0):array ()
	m[1] = 0; m[2] = 1e9; m[3] = 0; m[6] = 0; m[4] = 1
	wait (2000)
	m[4] = 0
	return { blocks = m[1], lowest = m[2], highest = m[3], onset = m[5], ducks = m[6] }
end

local function checkDucking ()
	local r = measure ()
	check (r.blocks > 20, string.format ("the engine ran (%d blocks measured)", r.blocks))
	check (r.highest > 0.45, string.format ("Pad passes its level between kicks (highest block peak %.3f)", r.highest))
	check (r.lowest < 0.05 and r.ducks >= 2, string.format ("the Kick track ducks Pad through the sidechain (lowest block peak %.4f, %d ducks)", r.lowest, r.ducks))
	return r
end

local function checkSidechainPins (pi)
	local plugin = pi:plugin (0)
	for pin = 0, 3 do
		local d = plugin:describe_io_port (audio, true, pin)
		check (d.is_sidechain == (pin >= 2), string.format ("input pin %d '%s' (group '%s') is%s a sidechain pin",
			pin, d.name, d.group_name, pin >= 2 and "" or " not"))
	end
	check (pi:has_sidechain (), "the insert has a sidechain input")
	local map = pi:input_map (0)
	for pin = 0, 3 do
		-- Pad's two channels are buffers 0 and 1, the sidechain input's two are buffers 2 and 3.
		check (map:get (audio, pin) == pin, string.format ("input pin %d is connected to buffer %d without manual mapping (got %s)",
			pin, pin, tostring (map:get (audio, pin))))
	end
end

local function checkLatency (pi, expected, what)
	local latency = -1
	for _ = 1, 20 do
		wait (100)
		latency = pi:signal_latency ()
		if latency == expected then break end
	end
	check (latency == expected, string.format ("%s: Ardour reports %d samples of plug-in latency (expected %d)", what, latency, expected))
	local route = Session:route_by_name ("Pad")
	check (route:signal_latency () >= expected, string.format ("%s: the Pad track's latency %d includes it", what, route:signal_latency ()))
end

local function newPlugin ()
	if format == "VST3" then
		return ARDOUR.LuaAPI.new_plugin (Session, "Quorvane", ARDOUR.PluginType.VST3, "")
	end
	return ARDOUR.LuaAPI.new_plugin (Session, lv2Uri, ARDOUR.PluginType.LV2, "")
end

local function luaproc (procName)
	local p = ARDOUR.LuaAPI.new_luaproc (Session, procName)
	assert (not p:isnil (), "no Lua DSP script " .. procName)
	return p
end

-- What the user does in the pin dialog: add a sidechain input and feed it from the Kick track
-- through a send. Nothing maps the plug-in's pins by hand.
local function feedSidechain (pad, kick, q)
	local pi = q:to_plugininsert ()
	if not pi:has_sidechain () then
		pad:add_sidechain (q)
	end
	local send = ARDOUR.LuaAPI.new_send (Session, kick, kick:amp ())
	assert (not send:isnil (), "cannot add a send to Kick")
	local sendOut, sidechain = send:to_send ():output (), pi:sidechain_input ()
	if check (not sidechain:isnil () and sidechain:n_ports ():n_audio () == 2, "the sidechain input has two channels") then
		for i = 0, 1 do
			sendOut:audio (i):connect (sidechain:audio (i):name ())
		end
	end
end

-- A new session with the tracks Pad (a constant level) and Kick (the pulse), each generated by a
-- Lua processor; with fromDisk the generators' output is bounced to a region on each track and the
-- generators are removed, so that both tracks play back from disk.
local function newSessionWithTracks (fromDisk)
	assert (create_session (dir, name, sampleRate), "cannot create a session in " .. dir)
	local tracks = Session:new_audio_track (2, 2, nil, 2, "Track", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local pad, kick
	for t in tracks:iter () do
		if not pad then pad = t else kick = t end
	end
	pad:set_name ("Pad")
	kick:set_name ("Kick")

	for route, source in pairs ({ [kick] = "Quorvane Test Pulse", [pad] = "Quorvane Test Level" }) do
		local generator = luaproc (source)
		route:add_processor_by_index (generator, 0, nil, true)
		if fromDisk then
			local track = route:to_track ()
			local region = track:bounce_range (0, 4 * sampleRate, ARDOUR.InterThreadInfo (), route:main_outs (), false, "")
			assert (not region:isnil (), "cannot bounce " .. source)
			route:remove_processor (generator, nil, true)
			track:playlist ():add_region (region, Temporal.timepos_t (0), 1, false, 0, 0, false)
		end
	end
	return pad, kick
end

-- Quorvane after Pad's generator (if any), the probe after it.
local function insertQuorvane (pad)
	local q = newPlugin ()
	if not check (not q:isnil (), "Ardour loads the " .. format .. " plug-in") then return nil end
	local at = pad:nth_plugin (0):isnil () and 0 or 1
	check (pad:add_processor_by_index (q, at, nil, true) == 0, "the plug-in goes onto the Pad track")
	pad:add_processor_by_index (luaproc ("Quorvane Test Probe"), at + 1, nil, true)
	return q
end

-- Pad and Kick, with Quorvane on Pad and its sidechain fed from Kick.
local function newSessionWithQuorvane (fromDisk)
	local pad, kick = newSessionWithTracks (fromDisk)
	local q = insertQuorvane (pad)
	if q then feedSidechain (pad, kick, q) end
	return q
end

local function create ()
	local q = newSessionWithQuorvane (false)
	if not q then return end
	local pi = q:to_plugininsert ()
	checkSidechainPins (pi)
	wait (300)
	checkShownValues (q, 0, "after loading")
	local before = checkDucking ()
	checkLatency (pi, 0, "lookahead 0 ms")

	controls (q)["Input 1 Lookahead"]:set_value (lookaheadControlValue (lookaheadMs), PBD.GroupControlDisposition.NoGroup)
	local latency = lookaheadMs * sampleRate // 1000
	checkLatency (pi, latency, "lookahead " .. lookaheadMs .. " ms")

	-- Lookahead holds the main signal back so that the duck can start before the trigger. The
	-- main signal here is a constant level, so the duck starts where the trigger reaches the
	-- plug-in: that place stays put when the sidechain arrives undelayed (the lookahead acts),
	-- and moves later by the latency when the host delays the sidechain to keep tracks aligned.
	-- Both tracks generate their signals live here, with the transport stopped; playback from
	-- disk is not measured.
	local after = checkDucking ()
	local shift = (after.onset - before.onset) % (sampleRate // 2)
	note (string.format ("live sidechain, transport stopped: with %d ms lookahead (%d samples of latency) the duck begins %d samples later than with none",
		lookaheadMs, latency, shift))

	check (Session:save_state ("", false, false, false, false, false) == 0, "the session is saved")
end

local function reopen ()
	assert (load_session (dir, name), "cannot load the session in " .. dir)
	local pad = Session:route_by_name ("Pad")
	local q = processorNamed (pad, "Quorvane")
	if not check (q ~= nil, "the reopened session has Quorvane on Pad") then return end
	local pi = q:to_plugininsert ()

	checkSidechainPins (pi)
	checkShownValues (q, lookaheadMs, "after reopening")
	checkLatency (pi, lookaheadMs * sampleRate // 1000, "reopened with lookahead " .. lookaheadMs .. " ms")
	checkDucking ()
end

-- Plays the session from the start for a second and a half; returns the transport sample at which
-- Pad's first duck began and how many ducks there were.
local function rollAndFindFirstDuck ()
	local probe = processorNamed (Session:route_by_name ("Pad"), "Quorvane Test Probe")
	local m = probe:to_plugininsert ():plugin (0):to_luaproc ():shmem ():to_float (0):array ()
	Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
	wait (500)
	m[7] = 0; m[8] = 0
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	wait (1500)
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	wait (300)
	return m[7], m[8]
end

local function playback ()
	local q = newSessionWithQuorvane (true)
	if not q then return end
	local pi = q:to_plugininsert ()

	local withoutAt, withoutDucks = rollAndFindFirstDuck ()
	check (withoutDucks >= 2, string.format ("playing back, the Kick track ducks Pad (%d ducks)", withoutDucks))

	controls (q)["Input 1 Lookahead"]:set_value (lookaheadControlValue (lookaheadMs), PBD.GroupControlDisposition.NoGroup)
	local latency = lookaheadMs * sampleRate // 1000
	checkLatency (pi, latency, "playback, lookahead " .. lookaheadMs .. " ms")
	local withAt, withDucks = rollAndFindFirstDuck ()
	check (withDucks >= 2, string.format ("playing back with lookahead, the Kick track ducks Pad (%d ducks)", withDucks))

	-- Ardour lines Pad's output up with the timeline; a lookahead that acts would make the duck
	-- begin its length earlier there.
	note (string.format ("playback: the first duck begins at sample %d without lookahead and at %d with %d ms (%d samples) of it",
		withoutAt, withAt, lookaheadMs, latency))
end

AudioEngine:set_backend ("None (Dummy)", "", "")
local phases = { create = create, reopen = reopen, playback = playback }
if phases[phase] then phases[phase] () else check (false, "unknown phase " .. tostring (phase)) end
finish ()
close_session ()
