ardour {
	["type"]    = "dsp",
	name        = "Quorvane Test Pulse",
	category    = "Utility",
	license     = "MIT",
	author      = "Quorvane tests",
	description = [[A 60 Hz burst of 50 ms every 500 ms on every channel]]
}
function dsp_ioconfig () return { { audio_in = -1, audio_out = -1 } } end
local rate = 48000
local pos = 0
function dsp_init (r) rate = r end
function dsp_run (ins, outs, n)
	local period = math.floor (rate / 2)
	local burst = math.floor (rate / 20)
	local a = {}
	for s = 1, n do
		local t = (pos + s - 1) % period
		if t < burst then a[s] = 0.8 * math.sin (2 * math.pi * 60 * t / rate) else a[s] = 0 end
	end
	pos = (pos + n) % period
	for c = 1, #outs do outs[c]:set_table (a, n) end
end
