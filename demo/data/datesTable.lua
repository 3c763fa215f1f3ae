-- The story's calendar: year, month, day, weekday (0 = Sunday) per day.
g_DatesTable = {
  2026, 4, 6, 1,
  2026, 4, 7, 2,
  2026, 4, 8, 3,
  2026, 4, 9, 4,
  2026, 4, 10, 5,
}
