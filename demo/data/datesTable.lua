-- The story's calendar: year (two digits), month, day, weekday (0 = Sunday)
-- per day.
g_DatesTable = {
  26, 4, 6, 1,
  26, 4, 7, 2,
  26, 4, 8, 3,
  26, 4, 9, 4,
  26, 4, 10, 5,
}
