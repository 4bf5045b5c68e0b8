package flash.utils {
// Declared for the compiler only, with no more than the test's game uses;
// the player supplies the real class at run time.
public class ByteArray {
  public function get length():uint { return 0; }
  public function get position():uint { return 0; }
  public function set position(value:uint):void {}
  public function readUnsignedByte():uint { return 0; }
}
}
