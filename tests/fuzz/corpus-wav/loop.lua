LoopStartTime = 1.5
LoopEndTime = 12
