-- The demo's items, 56 values each: id, name, kind, description, buy and
-- sell price, selection mask, use effect, base power, rate, range, active
-- time, endurance, seven status bonuses (HP MP 攻 防 速 魔 器), sixteen
-- collection amounts and twenty combination amounts.
g_ItemInitData = {
  1, "桜のしおり", 1, "ハルカにもらった、花びらを押したしおり。", 0, 10, 1, 0, 0, 0, 0, 0, 1,
  0, 0, 0, 0, 0, 0, 0,
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,

  2, "夕陽の写真", 1, "川辺で撮った、二人の笑顔。", 0, 0, 1, 0, 0, 0, 0, 0, 1,
  0, 0, 0, 0, 0, 0, 0,
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
}
