ardour {
	["type"]    = "dsp",
	name        = "Quorvane Test Probe",
	category    = "Utility",
	license     = "MIT",
	author      = "Quorvane tests",
	description = [[Passes audio through and measures the first channel: block peaks and where ducks begin]]
}

-- Shared with the session script (1-based):
--   [1] blocks measured, [2] lowest block peak, [3] highest block peak, [4] armed (set by the
--   session script), [5] where the last duck began, in samples modulo the trigger period,
--   [6] ducks seen while armed, [7] the transport sample at which the first duck began while the
--   transport rolled, [8] ducks seen while it rolled (the session script clears it).
local period = 24000 -- the pulse period of "Quorvane Test Pulse", half a second at 48 kHz
local pos = 0
local ducked = false
local rollDucked = true

function dsp_ioconfig () return { { audio_in = -1, audio_out = -1 } } end

function dsp_init (rate)
	period = math.floor (rate / 2)
	self:shmem ():allocate (8)
	self:shmem ():clear ()
end

function dsp_run (ins, outs, n)
	local m = self:shmem ():to_float (0):array ()
	for c = 1, #outs do
		if ins[c] ~= outs[c] then ARDOUR.DSP.copy_vector (outs[c], ins[c], n) end
	end
	local x = ins[1]:array ()
	local armed = m[4] > 0
	local rolling = Session:transport_rolling ()
	local t = Session:transport_sample ()
	if armed then
		local peak = ARDOUR.DSP.compute_peak (ins[1], n, 0)
		m[1] = m[1] + 1
		if peak < m[2] then m[2] = peak end
		if peak > m[3] then m[3] = peak end
	end
	if not rolling then rollDucked = true end -- a duck counts once the level was up while rolling
	for s = 1, n do
		local v = math.abs (x[s])
		if not ducked and v < 0.25 then
			ducked = true
			if armed then
				m[5] = (pos + s - 1) % period
				m[6] = m[6] + 1
			end
		elseif ducked and v > 0.4 then
			ducked = false
		end
		if rolling then
			if not rollDucked and v < 0.25 then
				rollDucked = true
				if m[8] == 0 then m[7] = t + s - 1 end
				m[8] = m[8] + 1
			elseif rollDucked and v > 0.4 then
				rollDucked = false
			end
		end
	end
	pos = (pos + n) % period
end
