function DemoDouble(x) return x * 2 end
