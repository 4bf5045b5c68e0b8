package flash.display {
// Declared for the compiler only, with no more than the test's game uses;
// the player supplies the real class at run time.
public class BitmapData {
  public function BitmapData(width:int, height:int, transparent:Boolean = true, fillColor:uint = 0xFFFFFFFF) {}
  public function get width():int { return 0; }
  public function get height():int { return 0; }
}
}
