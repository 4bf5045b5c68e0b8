package flash.display {
public class BitmapData {
  public function BitmapData(width:int, height:int, transparent:Boolean = true, fillColor:uint = 0xFFFFFFFF) {}
  public function get width():int { return 0; }
  public function get height():int { return 0; }
}
}
