-- Script settings of the demo game.

-- Difference positions of the standing characters: x, y of poses 0 to 3
-- (the pose is the second digit of the file name's third group).
g_CharaDiffPosChara02 = { 0, 0, 88, 127, 0, 0, 0, 0 }

-- Event-picture difference groups: "part:x,y,layer" per entry.
g_ECG_GroupCount = 2
g_ECGdiffList_vg01 = { "vg01_smile:290,190,1" }
