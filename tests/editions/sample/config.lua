-- The sample edition's config.lua: says that it ran.
print("sample config.lua ran")
