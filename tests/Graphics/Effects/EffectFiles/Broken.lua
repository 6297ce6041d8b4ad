function Unfinished(
