[playlist]
File1=/music/one.mp3
Title1=One
Length1=200
file2=two words.wav
Title2=Two
Length2=-1
File3=http://radio.example/stream.mp3
NumberOfEntries=3
Version=2
