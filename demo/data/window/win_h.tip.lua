-- 問い合わせの枠（終了の確認など）: 画像の大きさと四辺の幅
width = 48
height = 48
left = 12
top = 12
right = 12
bottom = 12
