ardour {
	["type"]    = "dsp",
	name        = "Quorvane Test Level",
	category    = "Utility",
	license     = "MIT",
	author      = "Quorvane tests",
	description = [[A constant level of 0.5 on every channel: the output is half the plug-in's gain, sample by sample]]
}

function dsp_ioconfig () return { { audio_in = -1, audio_out = -1 } } end

function dsp_run (ins, outs, n)
	for c = 1, #outs do
		ARDOUR.DSP.memset (outs[c], 0.5, n)
	end
end
