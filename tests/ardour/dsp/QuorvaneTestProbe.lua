ardour {
	["type"]    = "dsp",
	name        = "Quorvane Test Probe",
	category    = "Utility",
	license     = "MIT",
	author      = "Quorvane tests",
	description = [[Counts processed blocks and keeps the lowest and highest block peak of the first channel]]
}
function dsp_ioconfig () return { { audio_in = -1, audio_out = -1 } } end
function dsp_init (r)
	self:shmem ():allocate (4)
	local m = self:shmem ():to_float (0):array ()
	m[1] = 0; m[2] = 1e9; m[3] = 0; m[4] = 0
end
function dsp_run (ins, outs, n)
	local m = self:shmem ():to_float (0):array ()
	local peak = ARDOUR.DSP.compute_peak (ins[1], n, 0)
	if m[4] > 0 then
		m[1] = m[1] + 1
		if peak < m[2] then m[2] = peak end
		if peak > m[3] then m[3] = peak end
	end
	for c = 1, #outs do
		if ins[c] ~= outs[c] then ARDOUR.DSP.copy_vector (outs[c], ins[c], n) end
	end
end
