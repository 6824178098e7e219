ardour {
	["type"]    = "dsp",
	name        = "Quorvane Test Tone",
	category    = "Utility",
	license     = "MIT",
	author      = "Quorvane tests",
	description = [[A steady 220 Hz sine at half scale on every channel]]
}
function dsp_ioconfig () return { { audio_in = -1, audio_out = -1 } } end
local rate = 48000
local phase = 0
function dsp_init (r) rate = r end
function dsp_run (ins, outs, n)
	local a = {}
	local inc = 220 / rate
	for s = 1, n do
		a[s] = 0.5 * math.sin (2 * math.pi * phase)
		phase = phase + inc
		if phase >= 1 then phase = phase - 1 end
	end
	for c = 1, #outs do outs[c]:set_table (a, n) end
end
