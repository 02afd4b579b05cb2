-- The sample edition's launcher: a small launcher window with the edition's
-- own background and close button, and a start page on the edition's site.
-- appName and title come from edition.conf (the table "edition" holds all
-- of its settings).
local L = _launcher
L.useCurrentPath = false
print("sample launcher.lua ran", L.appName, L.title)
L:resize(L.screenWidth / 2 - 240, L.screenHeight / 2 - 160, 480, 320)
L:setBackground("bg.png", 0)
L:addCloseButton(448, 8, 24, 24, "close1.png", "close1.png", "close1.png", 0)
-- min1.png is not in the folder: the build warns about it.
L:addMinimizeButton(416, 8, 24, 24, "min1.png", "min1.png", "min1.png", 0)
L:addWebWindow(40, 200, 160, 100, edition.site .. "/sample-start", 2, true)
