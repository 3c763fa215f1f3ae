-- The descriptions of the demo's skills, in the order of g_SkillState.
g_SkillText = {
  "炎の熱さをやわらげる。",
  "毒の苦しさをやわらげる。",
  "花びらと一緒にくるりと舞う。",
  "花びらを嵐のように舞わせる。",
  "歌で疲れをいやす。",
  "氷の冷たさをやわらげる。",
}
